/*
 * Each text is an inline variable, so every test file that includes this header shares one QString
 * per text. A test's comparison holds only if the window writes the line character for character
 * as given here.
 */
#pragma once

#include <QString>

// The log lines of the install windows, as the tests expect them.
namespace LogTexts {

using namespace Qt::Literals::StringLiterals;

inline const QString Connecting = u"正在进行连接FBI客户端的准备工作..."_s;
inline const QString Connected = u"连接成功，准备传输数据..."_s;
inline const QString ConnectFailed = u"连接失败，请重新尝试！"_s;
inline const QString Waiting = u"等待FBI客户端确认接收数据..."_s;
inline const QString FbiStopped = u"FBI客户端终止接收 或 网络连接中断"_s;
inline const QString ChunkFailed =
    u"当前文件未能发送成功！（FBI客户端终止接收？网络连接中断？内存卡空间不足？已经安装了此程序？）"_s;
inline const QString FileDoneNext = u"当前文件发送完毕！下一个文件传输马上开始，请稍候..."_s;
inline const QString FileDone = u"当前文件发送完毕！"_s;
inline const QString AllDone = u"所有文件发送完毕！"_s;
inline const QString Aborted = u"用户在电脑端选择终止传输，连接已断开"_s;
inline const QString TooLong = u"链接数据量超过了FBI软件规定范围！"_s;
inline const QString URLSent = u"URL链接发送成功"_s;

} // namespace LogTexts
