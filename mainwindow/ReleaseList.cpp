#include "mainwindow/ReleaseList.h"

#include <limits>
#include <new>
#include <string>
#include <utility>

#include <pugixml.hpp>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include "mainwindow/XmlCheck.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int ReleaseNumberWidth = 4;

// The XPath string-value of a node: its own and all descendant text, CDATA
// included, in document order.
std::string stringValue(const pugi::xml_node &node)
{
    std::string value;
    struct Collector final : pugi::xml_tree_walker
    {
        std::string *out = nullptr;
        bool for_each(pugi::xml_node &n) override
        {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
                out->append(n.value());
            return true;
        }
    } collector;
    collector.out = &value;
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        value = node.value();
    } else {
        pugi::xml_node handle = node;
        handle.traverse(collector);
    }
    return value;
}

// Element children only, as an XPath name test selects them.
pugi::xml_node firstChildElement(const pugi::xml_node &parent, const char *name)
{
    for (const pugi::xml_node &child : parent.children(name)) {
        if (child.type() == pugi::node_element)
            return child;
    }
    return {};
}

QString childText(const pugi::xml_node &release, const char *name)
{
    const std::string value = stringValue(firstChildElement(release, name));
    return QString::fromUtf8(value.data(), qsizetype(value.size())).trimmed();
}

ReleaseEntry entryOf(const pugi::xml_node &release)
{
    if (!release)
        return {};
    return {childText(release, "serial"),
            childText(release, "name"),
            childText(release, "releasename"),
            childText(release, "publisher"),
            childText(release, "region"),
            ReleaseList::padReleaseNumber(childText(release, "id"))};
}

// XML text never holds a NUL; a Title ID with one matches nothing (the
// query's C string would stop at it and compare only the head).
bool usableTitleId(const QString &titleId)
{
    return !titleId.contains(QChar(u'\0'));
}

// The encoding the XML declaration names, when the bytes start with one;
// empty otherwise.
QByteArray declaredEncoding(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(qMin(bytes.size(), qsizetype(1024)));
    if (!head.startsWith("<?xml") || head.size() < 6 || !QChar::isSpace(uchar(head.at(5))))
        return {};
    const qsizetype end = head.indexOf("?>");
    if (end < 0)
        return {};
    static const QRegularExpression attribute(uR"(\sencoding\s*=\s*(["'])([A-Za-z][A-Za-z0-9._\-]*)\1)"_s);
    const QRegularExpressionMatch match = attribute.match(QString::fromLatin1(head.first(end)));
    return match.hasMatch() ? match.captured(2).toLatin1() : QByteArray();
}

// How the document's bytes are encoded, as an XML reader finds out: a
// byte-order mark, else the first bytes of "<?xml" in UTF-16 or UTF-32,
// else the encoding the declaration names, else UTF-8. Empty for UTF-8.
// "?" when an ASCII-compatible document names UTF-16 or UTF-32.
QByteArray documentEncoding(QByteArrayView bytes)
{
    const auto startsWith = [bytes](QByteArrayView prefix) { return bytes.startsWith(prefix); };
    if (startsWith("\xEF\xBB\xBF"_ba))
        return {};
    if (startsWith("\0\0\xFE\xFF"_ba) || startsWith("\0\0\0<"_ba))
        return "UTF-32BE";
    if (startsWith("\xFF\xFE\0\0"_ba) || startsWith("<\0\0\0"_ba))
        return "UTF-32LE";
    if (startsWith("\xFE\xFF"_ba) || startsWith("\0<\0?"_ba))
        return "UTF-16BE";
    if (startsWith("\xFF\xFE"_ba) || startsWith("<\0?\0"_ba))
        return "UTF-16LE";
    const QByteArray declared = declaredEncoding(bytes).toUpper();
    if (declared.isEmpty() || declared == "UTF-8" || declared == "UTF8")
        return {};
    if (declared.startsWith("UTF-16") || declared.startsWith("UTF-32") || declared.startsWith("UCS-"))
        return "?";
    return declared;
}

// The pugixml allocation a buffer lives in until the document takes it.
struct PugiBuffer
{
    explicit PugiBuffer(size_t size) : data(static_cast<char *>(pugi::get_memory_allocation_function()(size))) {}
    ~PugiBuffer()
    {
        if (data)
            pugi::get_memory_deallocation_function()(data);
    }
    PugiBuffer(const PugiBuffer &) = delete;
    PugiBuffer &operator=(const PugiBuffer &) = delete;
    char *release() { return std::exchange(data, nullptr); }

    char *data;
};

// Reads the whole file and parses it into `xml` when it is well-formed;
// UTF-8 (nearly every list) is checked and parsed where it was read, any
// other encoding is decoded to UTF-8 first and refused when a byte does not
// decode.
bool parseWellFormed(QFile &file, pugi::xml_document &xml)
{
    const qint64 size = file.size();
    if (size <= 0 || quint64(size) > std::numeric_limits<size_t>::max() / 2)
        return false;
    PugiBuffer buffer{size_t(size)};
    if (!buffer.data)
        throw std::bad_alloc();
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(buffer.data + got, size - got);
        if (n <= 0)
            return false; // shortened or unreadable meanwhile
        got += n;
    }
    const QByteArrayView bytes(buffer.data, size);
    const QByteArray encoding = documentEncoding(bytes);
    if (encoding.isEmpty()) {
        if (!XmlCheck::isWellFormed(bytes))
            return false;
        return bool(xml.load_buffer_inplace_own(buffer.release(), size_t(size), pugi::parse_default,
                                                 pugi::encoding_utf8));
    }
    // windows-1252, GBK, Shift_JIS, UTF-16, ...: one the system does not
    // know leaves the list unloaded, as an XML reader refuses it.
    QStringDecoder decoder(encoding.constData());
    if (!decoder.isValid())
        return false;
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    // A lone half of a surrogate pair in UTF-16 is an encoding error too.
    QStringEncoder encoder(QStringConverter::Utf8);
    const QByteArray utf8 = encoder.encode(text);
    if (encoder.hasError() || !XmlCheck::isWellFormed(utf8))
        return false;
    return bool(xml.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8));
}

} // namespace

struct ReleaseList::Document
{
    pugi::xml_document xml;
    pugi::xml_node root;
    // Keyed by the UTF-8 bytes the query compares, first release wins.
    QHash<QByteArray, pugi::xml_node> byTitleId;
};

ReleaseList::ReleaseList() = default;
ReleaseList::~ReleaseList() = default;
ReleaseList::ReleaseList(ReleaseList &&) noexcept = default;
ReleaseList &ReleaseList::operator=(ReleaseList &&) noexcept = default;

bool ReleaseList::load(const QString &filePath)
{
    m_document.reset();
    if (!QFileInfo(filePath).isFile())
        return false;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    auto document = std::make_unique<Document>();
    try {
        if (!parseWellFormed(file, document->xml))
            return false;
        document->root = document->xml.document_element();

        for (const pugi::xml_node &release : document->root.children("release")) {
            if (release.type() != pugi::node_element)
                continue;
            for (const pugi::xml_node &titleId : release.children("titleid")) {
                if (titleId.type() != pugi::node_element)
                    continue;
                const std::string value = stringValue(titleId);
                const QByteArray key(value.data(), qsizetype(value.size()));
                if (!document->byTitleId.contains(key))
                    document->byTitleId.insert(key, release);
            }
        }
    } catch (const std::exception &) {
        return false;
    }
    m_document = std::move(document);
    return true;
}

bool ReleaseList::isLoaded() const
{
    return m_document != nullptr;
}

ReleaseEntry ReleaseList::find(const QString &titleId) const
{
    if (!m_document || !usableTitleId(titleId))
        return {};
    return entryOf(m_document->byTitleId.value(titleId.toUtf8()));
}

ReleaseEntry ReleaseList::findByQuery(const QString &titleId) const
{
    if (!m_document || !usableTitleId(titleId))
        return {};
    try {
        // The Title ID goes in as a variable, so a quote inside it cannot
        // end the string literal of the query.
        pugi::xpath_variable_set variables;
        variables.set("id", titleId.toUtf8().constData());
        const pugi::xpath_query query("release[titleid=$id]", &variables);
        return entryOf(query.evaluate_node(m_document->root).node());
    } catch (const std::exception &) {
        return {};
    }
}

QString ReleaseList::padReleaseNumber(const QString &id)
{
    if (id.isEmpty())
        return id;
    return id.rightJustified(ReleaseNumberWidth, u'0');
}
