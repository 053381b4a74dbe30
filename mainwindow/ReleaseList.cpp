#include "mainwindow/ReleaseList.h"

#include <string>

#include <pugixml.hpp>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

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

// The encoding the XML declaration names, when the file starts with one
// and no byte-order mark overrides it; empty otherwise.
QByteArray declaredEncoding(QFile &file)
{
    const QByteArray head = file.peek(1024);
    if (!head.startsWith("<?xml") || head.size() < 6 || !QChar::isSpace(uchar(head.at(5))))
        return {};
    const qsizetype end = head.indexOf("?>");
    if (end < 0)
        return {};
    static const QRegularExpression attribute(uR"(\sencoding\s*=\s*(["'])([A-Za-z][A-Za-z0-9._\-]*)\1)"_s);
    const QRegularExpressionMatch match = attribute.match(QString::fromLatin1(head.first(end)));
    return match.hasMatch() ? match.captured(2).toLatin1() : QByteArray();
}

// The encodings pugixml reads by itself from the declaration or the first bytes.
bool parserKnows(const QByteArray &encoding)
{
    const QByteArray name = encoding.toLower();
    return name.isEmpty() || name == "utf-8" || name == "utf8" || name == "iso-8859-1" || name == "latin1"
        || name.startsWith("utf-16") || name.startsWith("utf-32");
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
    const QByteArray encoding = declaredEncoding(file);

    auto document = std::make_unique<Document>();
    try {
        pugi::xml_parse_result result;
        if (parserKnows(encoding)) {
            result = document->xml.load_file(QFile::encodeName(filePath).constData());
        } else {
            // Any other declared encoding (windows-1252, GBK, Shift_JIS, ...)
            // is decoded here and parsed as UTF-8; one the system does not
            // know leaves the list unloaded, as an XML reader refuses it.
            QStringDecoder decoder(encoding.constData());
            if (!decoder.isValid())
                return false;
            const QByteArray utf8 = QString(decoder.decode(file.readAll())).toUtf8();
            if (decoder.hasError())
                return false;
            result = document->xml.load_buffer(utf8.constData(), size_t(utf8.size()),
                                               pugi::parse_default, pugi::encoding_utf8);
        }
        if (!result)
            return false;
        // The parser accepts several top-level elements; a well-formed
        // document has exactly one.
        int elements = 0;
        for (const pugi::xml_node &node : document->xml.children()) {
            if (node.type() == pugi::node_element)
                ++elements;
        }
        if (elements != 1)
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
