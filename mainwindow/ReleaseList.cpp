#include "mainwindow/ReleaseList.h"

#include <string>

#include <pugixml.hpp>

#include <QFile>
#include <QFileInfo>
#include <QHash>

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

    auto document = std::make_unique<Document>();
    try {
        const pugi::xml_parse_result result =
            document->xml.load_file(QFile::encodeName(filePath).constData());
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
