#include "mainwindow/ReleaseList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <pugixml.hpp>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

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
    explicit PugiBuffer(size_t bytes)
        : data(static_cast<char *>(pugi::get_memory_allocation_function()(bytes))), size(bytes)
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~PugiBuffer()
    {
        if (data)
            pugi::get_memory_deallocation_function()(data);
    }
    PugiBuffer(const PugiBuffer &) = delete;
    PugiBuffer &operator=(const PugiBuffer &) = delete;
    char *release() { return std::exchange(data, nullptr); }

    char *data;
    size_t size;
};

enum class ByteOrder { Little, Big };

template<ByteOrder order>
char16_t unitAt(const unsigned char *p)
{
    return order == ByteOrder::Little ? char16_t(p[0] | p[1] << 8) : char16_t(p[0] << 8 | p[1]);
}

template<ByteOrder order>
char32_t codeAt(const unsigned char *p)
{
    return order == ByteOrder::Little ? char32_t(p[0] | p[1] << 8 | p[2] << 16 | char32_t(p[3]) << 24)
                                      : char32_t(char32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

char *putUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | c >> 6);
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | c >> 12);
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | c >> 18);
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

#if defined(__SSE2__)
// 16 UTF-16 units that are all ASCII, stored as their 16 bytes; false
// (nothing stored) otherwise.
template<ByteOrder order>
bool asciiBlock(const unsigned char *p, char *out)
{
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    if constexpr (order == ByteOrder::Big) {
        a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
        b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
    }
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(short(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, b));
    return true;
}
#endif

// UTF-16 to UTF-8, at most 3 bytes out for each unit in. A high surrogate
// at the end of the units waits in `pending` for the next call; a lone
// surrogate gives null.
template<ByteOrder order>
char *utf16ToUtf8(const unsigned char *p, size_t units, char *out, char16_t &pending)
{
    const unsigned char *const end = p + 2 * units;
    while (p != end) {
#if defined(__SSE2__)
        if (pending == 0 && end - p >= 32 && asciiBlock<order>(p, out)) {
            p += 32;
            out += 16;
            continue;
        }
#endif
        // Beyond ASCII: the units of one block one by one.
        const unsigned char *const stop = p + std::min<std::ptrdiff_t>(end - p, 32);
        for (; p != stop; p += 2) {
            const char16_t u = unitAt<order>(p);
            const bool low = u >= 0xDC00 && u <= 0xDFFF;
            if (pending != 0) {
                if (!low)
                    return nullptr;
                out = putUtf8(0x10000 + (char32_t(pending - 0xD800) << 10) + (u - 0xDC00), out);
                pending = 0;
            } else if (u >= 0xD800 && u <= 0xDBFF) {
                pending = u;
            } else if (low) {
                return nullptr;
            } else {
                out = putUtf8(u, out);
            }
        }
    }
    return out;
}

// A document in another encoding turned into UTF-8 in one pass, piece by
// piece as the file is read, into a buffer that pugixml then parses in
// place. UTF-16 and UTF-32 are decoded here; the encodings a declaration
// names (windows-1252, GBK, Shift_JIS, ...) by Qt (ICU). A byte that does
// not decode, a lone surrogate or a character cut short at the end makes
// it fail, as does an encoding the system does not know.
class Utf8Decoding final
{
public:
    // A decoder is made in place: one that is moved in (Qt 6.4) reports
    // no errors.
    Utf8Decoding(const QByteArray &encoding, size_t size)
        : m_kind(kindOf(encoding)), m_decoder(encoding.constData())
    {
        m_ok = m_kind != Kind::Other || (encoding != "?" && m_decoder.isValid());
        // Room for the UTF-8 at its longest; the pages it does not fill are
        // never touched, so they take no memory.
        const bool utf16 = m_kind == Kind::Utf16Little || m_kind == Kind::Utf16Big;
        m_out = std::make_unique<PugiBuffer>(utf16 ? size / 2 * 3 + 4 : size * 3 + 4);
    }

    // The pieces in order, each but the last a multiple of four bytes long.
    bool feed(QByteArrayView piece, bool last)
    {
        if (!m_ok)
            return false;
        auto p = reinterpret_cast<const unsigned char *>(piece.data());
        auto n = size_t(piece.size());
        switch (m_kind) {
        case Kind::Utf16Little:
            m_ok = utf16<ByteOrder::Little>(p, n, last);
            break;
        case Kind::Utf16Big:
            m_ok = utf16<ByteOrder::Big>(p, n, last);
            break;
        case Kind::Utf32Little:
            m_ok = utf32<ByteOrder::Little>(p, n);
            break;
        case Kind::Utf32Big:
            m_ok = utf32<ByteOrder::Big>(p, n);
            break;
        case Kind::Other:
            // The decoder keeps an unfinished character for its next call
            // and has no flush: after a line feed, which completes no
            // character, one shows as an error. The line feed itself is
            // white space after the root.
            m_ok = other(piece) && (!last || (other("\n") && m_pending == 0));
            break;
        }
        m_first = false;
        return m_ok;
    }

    // The UTF-8 and its length, after the last piece.
    std::unique_ptr<PugiBuffer> take(size_t &length)
    {
        length = m_length;
        return std::move(m_out);
    }

private:
    enum class Kind { Utf16Little, Utf16Big, Utf32Little, Utf32Big, Other };

    static Kind kindOf(const QByteArray &encoding)
    {
        if (encoding == "UTF-16LE")
            return Kind::Utf16Little;
        if (encoding == "UTF-16BE")
            return Kind::Utf16Big;
        if (encoding == "UTF-32LE")
            return Kind::Utf32Little;
        if (encoding == "UTF-32BE")
            return Kind::Utf32Big;
        return Kind::Other;
    }

    template<ByteOrder order>
    bool utf16(const unsigned char *p, size_t n, bool last)
    {
        if (n % 2 != 0)
            return false; // an odd last byte
        if (m_first && n >= 2 && unitAt<order>(p) == 0xFEFF) {
            p += 2;
            n -= 2;
        }
        char *end = utf16ToUtf8<order>(p, n / 2, m_out->data + m_length, m_pending);
        if (end == nullptr || (last && m_pending != 0))
            return false;
        m_length = size_t(end - m_out->data);
        return true;
    }

    template<ByteOrder order>
    bool utf32(const unsigned char *p, size_t n)
    {
        if (n % 4 != 0)
            return false;
        if (m_first && n >= 4 && codeAt<order>(p) == 0xFEFF) {
            p += 4;
            n -= 4;
        }
        char *out = m_out->data + m_length;
        for (const unsigned char *end = p + n; p != end; p += 4) {
            const char32_t c = codeAt<order>(p);
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return false;
            out = putUtf8(c, out);
        }
        m_length = size_t(out - m_out->data);
        return true;
    }

    bool other(QByteArrayView in)
    {
        m_units.resize(size_t(m_decoder.requiredSpace(in.size())));
        auto *units = reinterpret_cast<QChar *>(m_units.data());
        const size_t count = size_t(m_decoder.appendToBuffer(units, in) - units);
        if (m_decoder.hasError())
            return false;
        const size_t need = m_length + 3 * count + 4;
        if (need > m_out->size) {
            auto larger = std::make_unique<PugiBuffer>(std::max(need, m_out->size * 2));
            std::memcpy(larger->data, m_out->data, m_length);
            m_out = std::move(larger);
        }
        constexpr ByteOrder native = std::endian::native == std::endian::little ? ByteOrder::Little : ByteOrder::Big;
        char *end = utf16ToUtf8<native>(reinterpret_cast<const unsigned char *>(m_units.data()), count,
                                        m_out->data + m_length, m_pending);
        if (end == nullptr)
            return false;
        m_length = size_t(end - m_out->data);
        return true;
    }

    Kind m_kind;
    QStringDecoder m_decoder;
    bool m_ok = false;
    bool m_first = true;
    std::vector<char16_t> m_units;
    char16_t m_pending = 0; // a high surrogate waiting for its low half
    std::unique_ptr<PugiBuffer> m_out;
    size_t m_length = 0;
};

// Fills `to` from the file; false when it ends first.
bool readFully(QFile &file, char *to, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(to + got, size - got);
        if (n <= 0)
            return false; // shortened or unreadable meanwhile
        got += n;
    }
    return true;
}

// Reads the whole file and parses it into `xml` when it is well-formed.
// UTF-8 (nearly every list) is checked and parsed where it was read; any
// other encoding is decoded as it is read, its first piece too, into the
// buffer that is then checked and parsed in place.
bool parseWellFormed(QFile &file, pugi::xml_document &xml)
{
    const qint64 size = file.size();
    if (size <= 0 || quint64(size) > std::numeric_limits<size_t>::max() / 4)
        return false;
    // The pages of the buffer that a decoded document leaves unread are
    // never touched, so they take no memory.
    auto buffer = std::make_unique<PugiBuffer>(size_t(size));
    constexpr qint64 piece = 256 * 1024;
    qint64 n = std::min(size, piece);
    if (!readFully(file, buffer->data, n))
        return false;
    const QByteArray encoding = documentEncoding(QByteArrayView(buffer->data, n));
    size_t length = size_t(size);
    if (encoding.isEmpty()) {
        if (!readFully(file, buffer->data + n, size - n))
            return false;
    } else {
        Utf8Decoding decoding(encoding, size_t(size));
        for (qint64 got = n;; got += n) {
            if (!decoding.feed(QByteArrayView(buffer->data, n), got == size))
                return false;
            n = std::min(size - got, piece);
            if (n == 0)
                break;
            if (!readFully(file, buffer->data, n))
                return false;
        }
        buffer = decoding.take(length); // the bytes as read are freed here
    }
    if (!XmlCheck::isWellFormed(QByteArrayView(buffer->data, qsizetype(length))))
        return false;
    return bool(xml.load_buffer_inplace_own(buffer->release(), length, pugi::parse_default, pugi::encoding_utf8));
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
