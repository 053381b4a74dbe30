#include "platform/IniStore.h"

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "platform/FolderListing.h"
#include "platform/RegularFile.h"
#include "platform/SystemErrorText.h"

using namespace Qt::Literals::StringLiterals;

namespace Platform {
namespace {

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

QString fold(const QString &name)
{
    return name.toCaseFolded();
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Only spaces and tabs: a full-width space a user typed at the end of a
// value is part of the value.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A value's line breaks would start new lines in the file, and the next
// load would read them as keys or sections of their own.
QString oneLine(const QString &value)
{
    QString line = value;
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

bool enclosedInQuotes(QStringView text)
{
    return text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
}

// Reading trims the blanks at either end of a value and takes off one pair
// of enclosing double quotes (as Windows reads ini files): a value that
// would lose either is written in quotes.
QString valueText(const QString &value)
{
    const QString line = oneLine(value);
    if (line.isEmpty() || (!isBlank(line.front()) && !isBlank(line.back()) && !enclosedInQuotes(line)))
        return line;
    return u'"' + line + u'"';
}

QString valueRead(QStringView text)
{
    text = trimBlanks(text);
    if (enclosedInQuotes(text))
        text = text.sliced(1, text.size() - 2);
    return text.toString();
}

// UTF-16 text without a byte-order mark, as some editors save "Unicode":
// the zero high bytes of its ASCII (the keys, the brackets) fall on odd
// offsets (little-endian) or on even ones (big-endian).
std::optional<QString> decodeUtf16WithoutBom(QByteArrayView bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0)
            ++(i % 2 == 0 ? evenZeros : oddZeros);
    }
    // Keys, brackets and line ends make up a good part of any settings file;
    // stray NULs in other data fall on both sides.
    const qsizetype units = bytes.size() / 2;
    const qsizetype high = std::max(evenZeros, oddZeros);
    const qsizetype low = std::min(evenZeros, oddZeros);
    if (high * 4 < units || low * 8 > high)
        return std::nullopt;
    const QStringConverter::Encoding encoding =
        oddZeros > evenZeros ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar::Null))
        return std::nullopt;
    return text;
}

// UTF-8, or UTF-16 after its byte-order mark (as some editors save a file
// when asked for "Unicode") or recognised without one. Invalid UTF-8 becomes
// replacement characters and the rest stays readable. NUL bytes in a file
// without a byte-order mark that is not UTF-16 say it is no text at all.
std::optional<QString> decodeText(QByteArrayView bytes)
{
    if (bytes.startsWith(Utf8Bom))
        return QString::fromUtf8(bytes.sliced(Utf8Bom.size()));
    const auto utf16 = [&](QStringConverter::Encoding encoding) {
        QStringDecoder decoder(encoding);
        return QString(decoder.decode(bytes.sliced(2)));
    };
    if (bytes.startsWith("\xFF\xFE"))
        return utf16(QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return utf16(QStringConverter::Utf16BE);
    if (bytes.contains('\0'))
        return decodeUtf16WithoutBom(bytes);
    return QString::fromUtf8(bytes);
}

// Lines end at CR LF, LF or a lone CR (old Mac editors).
QList<QStringView> lines(const QString &text)
{
    QList<QStringView> result;
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c != u'\r' && c != u'\n')
            continue;
        result.append(all.sliced(start, i - start));
        if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    result.append(all.sliced(start));
    return result;
}

// Reads a regular file whole. 0, ENOENT when nothing is at the path (or a
// folder on the way is missing), EFBIG past MaxFileSize, or the reason the
// file could not be read. Only regular files are opened, so a pipe at the
// path cannot block.
int readWhole(const QString &path, QByteArray *bytes)
{
    const Result<RegularFile> file = RegularFile::open(path);
    if (!file)
        return file.error().code == ENOTDIR ? ENOENT : file.error().code;
    if (file.value().status().size > quint64(IniStore::MaxFileSize))
        return EFBIG;
    const int fd = file.value().descriptor();
    int error = 0;
    bytes->resize(qsizetype(file.value().status().size) + 1);
    qsizetype size = 0;
    while (true) {
        if (size == bytes->size()) {
            if (size > IniStore::MaxFileSize) {
                error = EFBIG; // grew while it was read
                break;
            }
            bytes->resize(std::min<qsizetype>(size * 2, IniStore::MaxFileSize + 1));
        }
        const ssize_t got = ::read(fd, bytes->data() + size, size_t(bytes->size() - size));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        size += got;
    }
    bytes->resize(error == 0 ? size : 0);
    return error;
}

} // namespace

bool parseIniInteger(QStringView text, int *value)
{
    QStringView rest = trimBlanks(text);
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    const bool hex = rest.size() > 2 && rest.front() == u'0' && (rest[1] == u'x' || rest[1] == u'X');
    if (hex)
        rest = rest.sliced(2);
    if (rest.isEmpty())
        return false;

    const int base = hex ? 16 : 10;
    // Hexadecimal covers the full 32 bits (0xFFFFFFFF is -1); decimal must fit an int.
    const quint64 limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    quint64 magnitude = 0;
    for (const QChar c : rest) {
        const int digit = hexDigit(c);
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + quint64(digit);
        if (magnitude > limit)
            return false;
    }
    quint32 bits = quint32(magnitude);
    if (negative)
        bits = 0u - bits;
    *value = int(bits);
    return true;
}

IniStore::IniStore() = default;

void IniStore::clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
}

void IniStore::setFilePath(const QString &path)
{
    clear();
    m_filePath = path;
    m_readError.clear();
    if (path.isEmpty())
        return;
    QByteArray bytes;
    const int error = readWhole(path, &bytes);
    if (error == ENOENT)
        return;
    if (error != 0) {
        m_readError = error == EFBIG ? u"文件大于 %1 MiB"_s.arg(MaxFileSize / (1024 * 1024))
                                     : systemErrorText(error);
        return;
    }
    const std::optional<QString> text = decodeText(bytes);
    if (!text) {
        m_readError = u"不是可识别的文本"_s;
        return;
    }
    load(*text);
}

QString IniStore::filePath() const
{
    return m_filePath;
}

bool IniStore::readFailed() const
{
    return !m_readError.isEmpty();
}

void IniStore::load(const QString &text)
{
    Section *current = nullptr;
    for (QStringView line : lines(text)) {
        line = trimBlanks(line);
        if (line.isEmpty())
            continue;
        if (line.front() == u'[') {
            qsizetype close = line.indexOf(u']');
            if (close < 0)
                close = line.size();
            const QString name = trimBlanks(line.sliced(1, close - 1)).toString();
            // A section seen twice continues its first appearance.
            current = &sectionForWrite(name);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (current == nullptr || equals < 0)
            continue;
        const QStringView key = trimBlanks(line.first(equals));
        if (key.isEmpty())
            continue;
        setValue(*current, key.toString(), valueRead(line.sliced(equals + 1)), false);
    }
}

QByteArray IniStore::render() const
{
    QString text;
    for (const Section &section : m_sections) {
        text += u'[' + section.name + u"]\n"_s;
        for (const Entry &entry : section.entries)
            text += entry.key + u'=' + valueText(entry.value) + u'\n';
        text += u'\n';
    }
    return Utf8Bom + text.toUtf8();
}

const IniStore::Section *IniStore::findSection(const QString &section) const
{
    const auto found = m_sectionIndex.constFind(fold(section));
    return found == m_sectionIndex.cend() ? nullptr : &m_sections[size_t(*found)];
}

IniStore::Section &IniStore::sectionForWrite(const QString &section)
{
    const QString folded = fold(section);
    const auto found = m_sectionIndex.constFind(folded);
    if (found != m_sectionIndex.cend())
        return m_sections[size_t(*found)];
    m_sectionIndex.insert(folded, qsizetype(m_sections.size()));
    m_sections.push_back(Section{section, {}, {}});
    return m_sections.back();
}

const IniStore::Entry *IniStore::findEntry(const QString &section, const QString &key) const
{
    const Section *found = findSection(section);
    if (found == nullptr)
        return nullptr;
    const auto position = found->index.constFind(fold(key));
    return position == found->index.cend() ? nullptr : &found->entries[size_t(*position)];
}

void IniStore::setValue(Section &target, const QString &key, const QString &value, bool replace)
{
    const QString folded = fold(key);
    const auto found = target.index.constFind(folded);
    if (found != target.index.cend()) {
        if (replace)
            target.entries[size_t(*found)].value = value;
        return;
    }
    target.index.insert(folded, qsizetype(target.entries.size()));
    target.entries.push_back(Entry{key, value});
}

bool IniStore::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniStore::valueExists(const QString &section, const QString &key) const
{
    return findEntry(section, key) != nullptr;
}

QStringList IniStore::sections() const
{
    QStringList names;
    names.reserve(qsizetype(m_sections.size()));
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

QStringList IniStore::keys(const QString &section) const
{
    QStringList names;
    if (const Section *found = findSection(section)) {
        names.reserve(qsizetype(found->entries.size()));
        for (const Entry &entry : found->entries)
            names.append(entry.key);
    }
    return names;
}

QString IniStore::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Entry *entry = findEntry(section, key);
    return entry == nullptr ? defaultValue : entry->value;
}

int IniStore::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const Entry *entry = findEntry(section, key);
    int value = 0;
    if (entry == nullptr || !parseIniInteger(entry->value, &value))
        return defaultValue;
    return value;
}

bool IniStore::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    const Entry *entry = findEntry(section, key);
    int value = 0;
    if (entry == nullptr || !parseIniInteger(entry->value, &value))
        return defaultValue;
    return value != 0;
}

void IniStore::writeString(const QString &section, const QString &key, const QString &value)
{
    setValue(sectionForWrite(section), key, value, true);
}

void IniStore::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniStore::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? u"1"_s : u"0"_s);
}

namespace {

// The file a settings path names. A link stays a link, so the links at the
// end of the path are followed to the file they end at, which need not exist
// yet; the folders on the way are left to the system. 0 or the errno.
int linkTarget(const QByteArray &path, QByteArray *target)
{
    QByteArray current = path;
    // As many links as the system itself follows in one path.
    for (int links = 0; links <= 40; ++links) {
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), link.data(), size_t(link.size()));
        if (length < 0) {
            // Not a link, or nothing there yet: this is the file. Any other
            // reason comes back when the file is written.
            *target = current;
            return 0;
        }
        if (length == link.size())
            return ENAMETOOLONG;
        link.truncate(length);
        const qsizetype slash = current.lastIndexOf('/');
        current = link.startsWith('/') || slash < 0 ? link : current.left(slash + 1) + link;
    }
    return ELOOP;
}

// mkostemp's name for a temporary file of the settings file `name`:
// ".<name>." and six letters or digits.
bool isTemporaryName(QByteArrayView candidate, const QByteArray &name)
{
    if (candidate.size() != name.size() + 8 || candidate[0] != '.' || candidate[name.size() + 1] != '.'
        || candidate.sliced(1, name.size()) != name)
        return false;
    const QByteArrayView random = candidate.last(6);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Temporary files that saves killed part-way left beside the settings file,
// in the folder `listing` reads. The caller holds the folder's exclusive
// lock, so no save is under way there. Only regular files of this user with
// exactly that name go, never through a link, and never one that another
// program holds locked.
void removeLeftovers(FolderListing &listing, const QByteArray &name)
{
    QList<QByteArray> found;
    FolderEntry entry;
    while (listing.next(entry)) {
        if (isTemporaryName(entry.name, name))
            found.append(entry.name.toByteArray());
    }
    const int folderFd = listing.descriptor();
    const uid_t user = ::geteuid();
    const auto ownRegularFile = [user](const struct stat &status) {
        return S_ISREG(status.st_mode) && status.st_uid == user;
    };
    for (const QByteArray &leftover : std::as_const(found)) {
        struct stat named {};
        if (::fstatat(folderFd, leftover.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !ownRegularFile(named))
            continue;
        const int fd = ::openat(folderFd, leftover.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ownRegularFile(opened)
            && ::fstatat(folderFd, leftover.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, opened))
            ::unlinkat(folderFd, leftover.constData(), 0);
        ::close(fd);
    }
}

// 0, or the errno of the step that failed.
int writeReplacing(const QByteArray &path, const QByteArray &bytes)
{
    QByteArray target;
    if (const int error = linkTarget(path, &target))
        return error;
    struct stat existing {};
    bool exists = ::stat(target.constData(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    // A file the user made read-only is not replaced behind his back. On
    // FUSE FAT and exFAT a rename replaces a file in two steps, so the file
    // may be gone for a moment while another copy of the program saves it.
    if (exists && ::access(target.constData(), W_OK) != 0) {
        if (errno != ENOENT)
            return errno;
        exists = false;
    }
    // access() lets root write anything: the owner's write bit decides,
    // whoever runs the program.
    if (exists && (existing.st_mode & S_IWUSR) == 0)
        return EACCES;

    // A temporary file with an unpredictable name beside the target, renamed
    // over it only once it is complete and on disk: a failure or a crash
    // leaves the old file as it was.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);

    // Saves of other copies of the program in the same folder hold its
    // shared lock from before their temporary file exists until after it is
    // gone; the clean-up of leftovers runs only under the exclusive lock, so
    // it never meets a file that a save is still writing. The lock goes
    // with the descriptor, also when the program is killed. Where the file
    // system has no locks neither lock is had: nothing is cleaned up there,
    // and no save can take another's file.
    Result<FolderListing> listing = FolderListing::openEncoded(folder);
    const int folderFd = listing ? listing.value().descriptor() : -1;
    if (folderFd >= 0) {
        if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0)
            removeLeftovers(listing.value(), name);
        while (::flock(folderFd, LOCK_SH) != 0 && errno == EINTR) {
        }
    }

    QByteArray temporary = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
        // Only root may give the file back to its owner; others keep theirs,
        // so a refusal is no failure.
        [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0 && !refusedByFileSystem(errno))
        error = errno;
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        data += written;
        left -= size_t(written);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return error;
    }
    // The rename is only durable once the folder's entry reaches the disk too.
    if (folderFd >= 0)
        ::fsync(folderFd);
    return 0;
}

} // namespace

Result<void> IniStore::save() const
{
    const QString shown = QDir::toNativeSeparators(m_filePath);
    const auto fail = [this](const QString &text, int code = 0) { return Error{m_filePath, code, text}; };
    if (m_filePath.isEmpty())
        return fail(u"设置文件没有名称，设置没有保存。"_s);
    // What the file held is not known; writing now would replace every
    // setting of it with the defaults.
    if (readFailed())
        return fail(u"启动时无法读取设置文件“%1”（%2），为免覆盖其中的设置，本次运行的设置没有保存。"_s.arg(
            shown, m_readError));
    // Never write what the next start would refuse to read: it would lose
    // every setting then.
    const QByteArray bytes = render();
    if (bytes.size() > MaxFileSize)
        return fail(u"设置文件“%1”将大于 %2 MiB，下次启动时无法读取，因此本次运行的设置没有保存，原文件保持不变。"_s.arg(
            shown, QString::number(MaxFileSize / (1024 * 1024))));
    if (const int error = writeReplacing(QFile::encodeName(m_filePath), bytes))
        return fail(u"设置文件“%1”未能保存：%2"_s.arg(shown, systemErrorText(error)), error);
    return {};
}

} // namespace Platform
