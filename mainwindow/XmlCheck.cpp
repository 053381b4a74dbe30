#include "mainwindow/XmlCheck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include <QSet>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace XmlCheck {
namespace {

using Table = std::array<bool, 256>;

// Where a run of ordinary bytes ends in one context: at the given ASCII
// bytes, at every control character (checked one by one, as most of them
// are forbidden) and at every byte of a multi-byte UTF-8 sequence.
constexpr Table stopsAt(std::string_view bytes)
{
    Table table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = true;
    for (int c = 0x80; c < 0x100; ++c)
        table[c] = true;
    for (const char c : bytes)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

#if defined(__SSE2__)
// The 16 copies of a byte that a comparison of 16 bytes at once needs.
template<char C>
inline const __m128i kAll = _mm_set1_epi8(C);
#endif

// The stops of one context, found 16 bytes at a time where the processor
// has SSE2 (every x86-64 does), else byte by byte.
template<char... Special>
struct Stops
{
    static constexpr char chars[] = {Special...};
    static constexpr Table table = stopsAt(std::string_view(chars, sizeof...(Special)));

    // Bit i set when p[i] is a stop, for the 16 bytes from p or as many as
    // are left.
    static unsigned mask(const unsigned char *p, const unsigned char *end)
    {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // As signed bytes, the control characters and every byte from
            // 0x80 up are the ones below 0x20: one comparison finds both.
            __m128i hit = _mm_cmplt_epi8(v, kAll<0x20>);
            ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, kAll<Special>))), ...);
            return unsigned(_mm_movemask_epi8(hit));
        }
#endif
        const int n = int(std::min<std::ptrdiff_t>(end - p, 16));
        unsigned bits = 0;
        for (int i = 0; i < n; ++i) {
            if (table[p[i]])
                bits |= 1u << i;
        }
        return bits;
    }

    // The first stop from p on, or end.
    static const unsigned char *skip(const unsigned char *p, const unsigned char *end)
    {
        while (end - p >= 16) {
            if (const unsigned bits = mask(p, end))
                return p + std::countr_zero(bits);
            p += 16;
        }
        while (p != end && !table[*p])
            ++p;
        return p;
    }
};

// Element content and tags, together.
using Content = Stops<'<', '>', '&', ']', '"', '\''>;
using Comment = Stops<'-'>;
using CData = Stops<']'>;
using Processing = Stops<'?'>;
using Doctype = Stops<'"', '\'', '<', '>', '[', ']'>;
using LiteralDouble = Stops<'"'>;
using LiteralSingle = Stops<'\''>;

constexpr bool isXmlChar(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The ASCII characters of an XML name; every other character of a name
// is beyond ASCII.
constexpr bool isNameByte(unsigned char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return letter || (!first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
}

class Scanner final
{
public:
    explicit Scanner(QByteArrayView bytes)
        : m_p(reinterpret_cast<const unsigned char *>(bytes.data())), m_end(m_p + bytes.size())
    {
        if (startsWith("\xEF\xBB\xBF"))
            m_p += 3;
        m_start = m_p;
    }

    bool run()
    {
        for (;;) {
            // Outside the root element: white space and markup only.
            skipBlanks();
            if (m_p == m_end)
                return m_rootSeen;
            if (*m_p != '<' || m_end - m_p < 2)
                return false;
            const unsigned char next = m_p[1];
            if (next == '!' || next == '?') {
                if (!markup())
                    return false;
                continue;
            }
            if (m_rootSeen || next == '/')
                return false;
            m_rootSeen = true;
            if (!rootElement())
                return false;
        }
    }

private:
    template<typename Context>
    void skip()
    {
        m_p = Context::skip(m_p, m_end);
    }

    // Outside the root element only white space may stand between markup.
    void skipBlanks()
    {
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
    }

    bool startsWith(std::string_view text) const
    {
        return std::size_t(m_end - m_p) >= text.size()
            && std::equal(text.begin(), text.end(), m_p,
                          [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
    }

    // One character at a stop that is not markup: a control character or
    // the lead byte of a UTF-8 sequence. Steps over it when XML allows it.
    bool character()
    {
        const unsigned char lead = *m_p;
        if (lead < 0x80) {
            // Stops at ASCII are control characters here.
            if (lead != '\t' && lead != '\n' && lead != '\r')
                return false;
            ++m_p;
            return true;
        }
        int length = 0;
        std::uint32_t code = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (m_end - m_p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const unsigned char next = m_p[i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (!isXmlChar(code))
            return false;
        m_p += length;
        return true;
    }

    // Runs to `close` within a context whose other stops are characters
    // only; false at the end of the document or at a forbidden character.
    template<typename Context>
    bool skipTo(unsigned char close)
    {
        for (;;) {
            skip<Context>();
            if (m_p == m_end)
                return false;
            if (*m_p == close) {
                ++m_p;
                return true;
            }
            if (!character())
                return false;
        }
    }

    // "&#N;", "&#xH;" naming a character XML allows, or one of the five
    // predefined entities.
    bool reference()
    {
        const unsigned char *q = m_p + 1;
        if (q != m_end && *q == '#') {
            ++q;
            const bool hex = q != m_end && *q == 'x';
            if (hex)
                ++q;
            std::uint32_t value = 0;
            int digits = 0;
            for (; q != m_end; ++q, ++digits) {
                int digit = -1;
                if (*q >= '0' && *q <= '9')
                    digit = *q - '0';
                else if (hex && *q >= 'a' && *q <= 'f')
                    digit = *q - 'a' + 10;
                else if (hex && *q >= 'A' && *q <= 'F')
                    digit = *q - 'A' + 10;
                if (digit < 0)
                    break;
                // Anything past the last code point stays past it.
                value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + std::uint32_t(digit);
            }
            if (digits == 0 || q == m_end || *q != ';' || !isXmlChar(value))
                return false;
            m_p = q + 1;
            return true;
        }
        ++m_p;
        for (const std::string_view name : {"amp;", "lt;", "gt;", "apos;", "quot;"}) {
            if (startsWith(name)) {
                m_p += name.size();
                return true;
            }
        }
        return false;
    }

    // "<!" and "<?" markup: comments, CDATA sections (only inside the
    // root), the document type declaration (only before it) and
    // processing instructions.
    bool markup()
    {
        if (startsWith("<?"))
            return processing();
        if (startsWith("<!--")) {
            m_p += 4;
            return comment();
        }
        if (startsWith("<![CDATA[")) {
            m_p += 9;
            return m_depth > 0 && skipCData();
        }
        if (startsWith("<!DOCTYPE") && !m_rootSeen && !m_doctypeSeen) {
            m_doctypeSeen = true;
            m_p += 9;
            return doctype();
        }
        return false;
    }

    enum class Mode { Text, Tag, DoubleQuoted, SingleQuoted };

    // From the "<" of the root's start tag to the ">" of its end tag, or
    // of the start tag itself when it is an empty element. Element
    // content and tags, nearly all of a document, are read by the stops of
    // 16 bytes at a time (Content::mask); what is rare (references,
    // characters that are not ASCII, markup other than tags) by the
    // functions above.
    bool rootElement()
    {
        Mode mode = Mode::Tag;
        bool endTag = false;
        m_tag = m_p;
        const unsigned char *block = m_p + 1;
        for (;;) {
            if (block >= m_end)
                return false; // the document ends inside the root
            unsigned mask = Content::mask(block, m_end);
            // After a rare stop is read, the scan goes on from where it
            // left off with a fresh block.
            const unsigned char *resume = nullptr;
            while (mask != 0 && resume == nullptr) {
                const unsigned char *q = block + std::countr_zero(mask);
                mask &= mask - 1;
                const unsigned char c = *q;
                if (c == '\n' || c == '\r' || c == '\t')
                    continue; // the control characters XML allows
                switch (mode) {
                case Mode::Text:
                    if (c == '<') {
                        if (m_end - q < 2)
                            return false;
                        const unsigned char next = q[1];
                        if (next == '!' || next == '?') {
                            m_p = q;
                            if (!markup())
                                return false;
                            resume = m_p;
                        } else {
                            mode = Mode::Tag;
                            endTag = next == '/';
                            m_tag = q;
                        }
                    } else if (c == ']') {
                        if (m_end - q >= 3 && q[1] == ']' && q[2] == '>')
                            return false;
                    } else if (c == '&' || c < 0x20 || c >= 0x80) {
                        m_p = q;
                        if (!(c == '&' ? reference() : character()))
                            return false;
                        resume = m_p;
                    }
                    break;
                case Mode::Tag:
                    if (c == '>') {
                        mode = Mode::Text;
                        if (endTag)
                            --m_depth;
                        else if (q[-1] != '/')
                            ++m_depth;
                        if (m_depth == 0) {
                            m_p = q + 1;
                            return true;
                        }
                    } else if (c == '"' || c == '\'') {
                        m_p = q;
                        if (!newAttributeName())
                            return false;
                        mode = c == '"' ? Mode::DoubleQuoted : Mode::SingleQuoted;
                    } else if (c == '<' || c == '&') {
                        return false;
                    } else if (c < 0x20 || c >= 0x80) {
                        m_p = q;
                        if (!character())
                            return false;
                        resume = m_p;
                    }
                    break;
                case Mode::DoubleQuoted:
                case Mode::SingleQuoted:
                    if (c == (mode == Mode::DoubleQuoted ? '"' : '\'')) {
                        mode = Mode::Tag;
                    } else if (c == '<') {
                        return false;
                    } else if (c == '&' || c < 0x20 || c >= 0x80) {
                        m_p = q;
                        if (!(c == '&' ? reference() : character()))
                            return false;
                        resume = m_p;
                    }
                    break;
                }
            }
            block = resume != nullptr ? resume : block + 16;
        }
    }

    // At the quote that opens a value: the name before its "=" must not be
    // one this tag has had already. (Tags without attributes, nearly all,
    // never come here.)
    bool newAttributeName()
    {
        const unsigned char *q = m_p;
        while (isBlank(q[-1]))
            --q;
        if (q[-1] != '=')
            return false;
        --q;
        while (isBlank(q[-1]))
            --q;
        const unsigned char *end = q;
        while (q[-1] >= 0x80 || isNameByte(q[-1], false))
            --q;
        if (q == end)
            return false;
        const QByteArrayView name(q, end - q);
        if (m_attributesOf != m_tag) {
            m_attributesOf = m_tag;
            m_attributes.clear();
            if (!m_manyAttributes.isEmpty())
                m_manyAttributes = {}; // a cleared set would keep its buckets for every later tag
        }
        if (m_manyAttributes.isEmpty()) {
            if (std::find(m_attributes.begin(), m_attributes.end(), name) != m_attributes.end())
                return false;
            m_attributes.push_back(name);
            if (m_attributes.size() > FewAttributes)
                m_manyAttributes = QSet<QByteArrayView>(m_attributes.begin(), m_attributes.end());
            return true;
        }
        const qsizetype before = m_manyAttributes.size();
        m_manyAttributes.insert(name);
        return m_manyAttributes.size() != before;
    }

    bool comment()
    {
        for (;;) {
            skip<Comment>();
            if (m_p == m_end)
                return false;
            if (*m_p != '-') {
                if (!character())
                    return false;
                continue;
            }
            if (startsWith("-->")) {
                m_p += 3;
                return true;
            }
            if (startsWith("--"))
                return false;
            ++m_p;
        }
    }

    bool skipCData()
    {
        for (;;) {
            if (!skipTo<CData>(']'))
                return false;
            if (startsWith("]>")) {
                m_p += 2;
                return true;
            }
        }
    }

    // "<?target ...?>". The target "xml" (in any letter case) is the XML
    // declaration, allowed only as the first bytes of the document.
    bool processing()
    {
        const unsigned char *at = m_p;
        m_p += 2;
        const unsigned char *target = m_p;
        while (m_p != m_end && !isBlank(*m_p) && *m_p != '?') {
            if (*m_p >= 0x80) {
                if (!character())
                    return false;
            } else if (isNameByte(*m_p, m_p == target)) {
                ++m_p;
            } else {
                return false;
            }
        }
        const std::string_view name(reinterpret_cast<const char *>(target), std::size_t(m_p - target));
        if (name.empty() || m_p == m_end)
            return false;
        if (name.size() == 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l') {
            if (at != m_start || name != "xml")
                return false;
            return declaration();
        }
        if (*m_p == '?') {
            if (!startsWith("?>"))
                return false;
            m_p += 2;
            return true;
        }
        ++m_p; // the blank after the target
        for (;;) {
            if (!skipTo<Processing>('?'))
                return false;
            if (m_p != m_end && *m_p == '>') {
                ++m_p;
                return true;
            }
        }
    }

    // After "<?xml": version, then optional encoding and standalone, each
    // name="value" (or '...'), then "?>".
    bool declaration()
    {
        std::string_view value;
        if (!pseudoAttribute("version", value))
            return false;
        if (value.size() < 3 || value.substr(0, 2) != "1."
            || value.substr(2).find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const unsigned char *before = m_p;
        if (pseudoAttribute("encoding", value)) {
            const bool name = !value.empty() && ((value[0] | 0x20) >= 'a' && (value[0] | 0x20) <= 'z')
                && value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
                       == std::string_view::npos;
            if (!name)
                return false;
            before = m_p;
        } else {
            m_p = before;
        }
        if (pseudoAttribute("standalone", value)) {
            if (value != "yes" && value != "no")
                return false;
        } else {
            m_p = before;
        }
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
        if (!startsWith("?>"))
            return false;
        m_p += 2;
        return true;
    }

    // Blanks (at least one), name, blanks, "=", blanks, a quoted value of
    // printable ASCII.
    bool pseudoAttribute(std::string_view name, std::string_view &value)
    {
        const unsigned char *blanks = m_p;
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
        if (m_p == blanks || !startsWith(name))
            return false;
        m_p += name.size();
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
        if (m_p == m_end || *m_p != '=')
            return false;
        ++m_p;
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        const unsigned char quote = *m_p++;
        const unsigned char *begin = m_p;
        while (m_p != m_end && *m_p != quote && *m_p >= 0x20 && *m_p < 0x7F)
            ++m_p;
        if (m_p == m_end || *m_p != quote)
            return false;
        value = std::string_view(reinterpret_cast<const char *>(begin), std::size_t(m_p - begin));
        ++m_p;
        return true;
    }

    // At least one blank; false when there is none.
    bool blanks()
    {
        const unsigned char *from = m_p;
        while (m_p != m_end && isBlank(*m_p))
            ++m_p;
        return m_p != from;
    }

    // A name: ASCII name characters, and characters beyond ASCII as
    // characters only.
    bool name()
    {
        const unsigned char *from = m_p;
        while (m_p != m_end) {
            if (*m_p >= 0x80) {
                if (!character())
                    return false;
            } else if (isNameByte(*m_p, m_p == from)) {
                ++m_p;
            } else {
                break;
            }
        }
        return m_p != from;
    }

    bool quotedLiteral()
    {
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        const unsigned char quote = *m_p++;
        return quote == '"' ? skipTo<LiteralDouble>(quote) : skipTo<LiteralSingle>(quote);
    }

    bool publicIdLiteral()
    {
        const unsigned char *from = m_p;
        if (!quotedLiteral())
            return false;
        const std::string_view id(reinterpret_cast<const char *>(from) + 1, std::size_t(m_p - from) - 2);
        constexpr std::string_view allowed = " \r\nabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                             "0123456789-'()+,./:=?;!*#@$_%";
        return id.find_first_not_of(allowed) == std::string_view::npos;
    }

    // After "<!DOCTYPE": name, external identifier, internal subset, ">".
    bool doctype()
    {
        if (!blanks() || !name())
            return false;
        if (blanks()) {
            if (startsWith("SYSTEM") || startsWith("PUBLIC")) {
                const bool isPublic = *m_p == 'P';
                m_p += 6;
                if (!blanks())
                    return false;
                if (isPublic && (!publicIdLiteral() || !blanks()))
                    return false;
                if (!quotedLiteral())
                    return false;
                blanks();
            }
        }
        if (m_p != m_end && *m_p == '[') {
            ++m_p;
            if (!internalSubset())
                return false;
            blanks();
        }
        if (m_p == m_end || *m_p != '>')
            return false;
        ++m_p;
        return true;
    }

    // Up to and over the "]" that closes the internal subset: its
    // literals, comments and processing instructions are read as such so
    // that a "]" inside them does not end it; the declarations themselves
    // are not read.
    bool internalSubset()
    {
        for (;;) {
            skip<Doctype>();
            if (m_p == m_end)
                return false;
            const unsigned char c = *m_p;
            if (c == '"' || c == '\'') {
                if (!quotedLiteral())
                    return false;
            } else if (c == ']') {
                ++m_p;
                return true;
            } else if (c == '<') {
                if (startsWith("<!--")) {
                    m_p += 4;
                    if (!comment())
                        return false;
                } else if (startsWith("<?")) {
                    if (!processing())
                        return false;
                } else {
                    ++m_p;
                }
            } else if (c == '>' || c == '[') {
                ++m_p;
            } else if (!character()) {
                return false;
            }
        }
    }

    const unsigned char *m_p;
    const unsigned char *m_end;
    const unsigned char *m_start = nullptr;
    long long m_depth = 0;
    bool m_rootSeen = false;
    bool m_doctypeSeen = false;
    const unsigned char *m_tag = nullptr; // where the tag being read starts
    // The attribute names met in the tag at m_attributesOf; emptied only
    // when a tag with attributes comes, not for every tag. A few are
    // compared one by one; past them, a hash set (its hash seeded per run)
    // keeps a tag of very many attributes linear.
    static constexpr std::size_t FewAttributes = 8;
    const unsigned char *m_attributesOf = nullptr;
    std::vector<QByteArrayView> m_attributes;
    QSet<QByteArrayView> m_manyAttributes;
};

} // namespace

bool isWellFormed(QByteArrayView utf8)
{
    return Scanner(utf8).run();
}

} // namespace XmlCheck
