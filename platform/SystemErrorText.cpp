/*
 * Maps errno values to fixed texts in the program's language, independent of the system's locale,
 * and builds Error values from them. systemError() pairs the code and path with systemErrorText()
 * of that same code, so an Error built here has a code and a text that agree.
 */
#include "platform/SystemErrorText.h"

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace Platform {

QString systemErrorText(int error)
{
    // Where Qt's own Chinese translation has a text for a code (the four it
    // translates), the same words are used, so boxes of Qt and of the
    // program agree.
    switch (error) {
    // Zero has a text of its own, so systemError(0) reads as a plain message rather than the
    // numbered fallback.
    case 0: return u"没有错误"_s;
    case EPERM: return u"不允许的操作"_s;
    case ENOENT: return u"此文件或目录不存在"_s;
    case EINTR: return u"操作被中断"_s;
    case EIO: return u"输入/输出错误"_s;
    case ENXIO: return u"没有那个设备或地址"_s;
    case E2BIG: return u"参数列表过长"_s;
    case EBADF: return u"无效的文件描述符"_s;
    case EAGAIN: return u"资源暂时不可用"_s;
    case ENOMEM: return u"内存不足"_s;
    case EACCES: return u"权限被拒绝"_s;
    case EFAULT: return u"无效的地址"_s;
    case EBUSY: return u"设备或资源忙"_s;
    case EEXIST: return u"文件已存在"_s;
    case EXDEV: return u"不能跨文件系统链接"_s;
    case ENODEV: return u"没有那个设备"_s;
    case ENOTDIR: return u"不是文件夹"_s;
    case EISDIR: return u"是一个文件夹"_s;
    case EINVAL: return u"无效的参数"_s;
    case ENFILE: return u"系统中打开的文件过多"_s;
    case EMFILE: return u"打开的文件太多"_s;
    case ETXTBSY: return u"文件正在被执行"_s;
    case EFBIG: return u"文件过大"_s;
    case ENOSPC: return u"设备中已没有剩余空间"_s;
    case ESPIPE: return u"无法定位"_s;
    case EROFS: return u"只读文件系统"_s;
    case EMLINK: return u"链接过多"_s;
    case EPIPE: return u"管道已断开"_s;
    case ENAMETOOLONG: return u"文件名过长"_s;
    case ENOSYS: return u"功能未实现"_s;
    case ENOTEMPTY: return u"文件夹不为空"_s;
    case ELOOP: return u"符号链接的层数过多"_s;
    case ENODATA: return u"没有可用的数据"_s;
    case EOVERFLOW: return u"数值过大"_s;
    case EILSEQ: return u"无效的字符序列"_s;
    case ENOTSOCK: return u"不是套接字"_s;
    case EOPNOTSUPP: return u"不支持的操作"_s;
    case EADDRINUSE: return u"地址已被使用"_s;
    case EADDRNOTAVAIL: return u"无法分配请求的地址"_s;
    case ENETDOWN: return u"网络已关闭"_s;
    case ENETUNREACH: return u"网络不可达"_s;
    case ECONNABORTED: return u"连接已中止"_s;
    case ECONNRESET: return u"连接被对方重置"_s;
    case ENOBUFS: return u"没有可用的缓冲区空间"_s;
    case ENOTCONN: return u"连接尚未建立"_s;
    case ETIMEDOUT: return u"连接超时"_s;
    case ECONNREFUSED: return u"连接被拒绝"_s;
    case EHOSTUNREACH: return u"主机不可达"_s;
    case ESTALE: return u"文件句柄已失效"_s;
    case EDQUOT: return u"超出磁盘配额"_s;
    case ECANCELED: return u"操作已取消"_s;
    // Every code not listed above, negative ones included, gets a text that carries its number,
    // e.g. 12345 yields the generic text with 12345 in it.
    default: return u"系统错误（代码 %1）"_s.arg(error);
    }
}

bool refusedByFileSystem(int error)
{
    // Only EPERM, ENOSYS and EOPNOTSUPP count as the file system being unable; EACCES and every
    // other code give false.
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

Error systemError(int error, const QString &path)
{
    // The path may stay empty (the default), as per-file results leave it out.
    return Error{path, error, systemErrorText(error)};
}

} // namespace Platform
