#pragma once

#include <memory>

#include <QString>

// The six texts of a title's release in "3dsreleases.xml", each the text
// of its element without leading and trailing white space; all empty when
// the list is not loaded or has no release for the title.
struct ReleaseEntry
{
    QString serial;
    QString name;
    QString releaseName;
    QString publisher;
    QString region;
    QString id; // the release number, zero-padded to four characters

    bool operator==(const ReleaseEntry &) const = default;
};

// The release list, read once per loading batch. A missing or unreadable
// file, or one that is not well-formed XML 1.0 (XmlCheck), leaves it
// unloaded, and every look-up then gives an empty entry.
class ReleaseList final
{
public:
    ReleaseList();
    ~ReleaseList();
    ReleaseList(ReleaseList &&) noexcept;
    ReleaseList &operator=(ReleaseList &&) noexcept;

    // Replaces what was loaded. Returns whether the file was read.
    bool load(const QString &filePath);
    bool isLoaded() const;

    // The first release directly under the document element whose
    // `titleid` child has exactly this text. Answered from an index built
    // at load time, so a look-up does not scan the list.
    ReleaseEntry find(const QString &titleId) const;

    // The same answer through the XPath query release[titleid=$id] on the
    // document element; scans the whole list on every call.
    ReleaseEntry findByQuery(const QString &titleId) const;

    // "7" -> "0007"; five or more characters and the empty text unchanged.
    static QString padReleaseNumber(const QString &id);

private:
    struct Document;
    std::unique_ptr<Document> m_document;
};
