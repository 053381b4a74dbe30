#include "mainwindow/XmlCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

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

// Outside the root element only white space may stand between markup.
constexpr Table outsideRoot()
{
    Table table{};
    table.fill(true);
    for (const char c : {' ', '\t', '\n', '\r'})
        table[static_cast<unsigned char>(c)] = false;
    return table;
}

constexpr Table kText = stopsAt("<&]");
constexpr Table kOutsideRoot = outsideRoot();
constexpr Table kTag = stopsAt("<>&\"'");
constexpr Table kDoubleQuoted = stopsAt("<&\"");
constexpr Table kSingleQuoted = stopsAt("<&'");
constexpr Table kComment = stopsAt("-");
constexpr Table kCData = stopsAt("]");
constexpr Table kProcessing = stopsAt("?");
constexpr Table kDoctype = stopsAt("\"'<>[]");
constexpr Table kLiteralDouble = stopsAt("\"");
constexpr Table kLiteralSingle = stopsAt("'");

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
            skip(m_depth == 0 ? kOutsideRoot : kText);
            if (m_p == m_end)
                return m_rootSeen && m_depth == 0;
            const unsigned char c = *m_p;
            if (c == '<') {
                if (!markup())
                    return false;
            } else if (m_depth == 0) {
                return false;
            } else if (c == '&') {
                if (!reference())
                    return false;
            } else if (c == ']') {
                if (startsWith("]]>"))
                    return false;
                ++m_p;
            } else if (!character()) {
                return false;
            }
        }
    }

private:
    void skip(const Table &stops)
    {
        while (m_p != m_end && !stops[*m_p])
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
    bool skipTo(const Table &stops, unsigned char close)
    {
        for (;;) {
            skip(stops);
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

    bool markup()
    {
        if (startsWith("<!--")) {
            m_p += 4;
            return comment();
        }
        if (startsWith("<![CDATA[")) {
            m_p += 9;
            return m_depth > 0 && skipCData();
        }
        if (startsWith("<!DOCTYPE")) {
            if (m_rootSeen || m_doctypeSeen)
                return false;
            m_doctypeSeen = true;
            m_p += 9;
            return doctype();
        }
        if (startsWith("<?"))
            return processing();
        if (startsWith("<!"))
            return false;
        if (startsWith("</")) {
            if (m_depth == 0)
                return false;
            m_p += 2;
            if (!tag())
                return false;
            --m_depth;
            return true;
        }
        if (m_depth == 0 && m_rootSeen)
            return false;
        m_rootSeen = true;
        ++m_p;
        if (!tag())
            return false;
        if (m_p[-2] != '/')
            ++m_depth;
        return true;
    }

    // The rest of a start or end tag, up to and over its ">".
    bool tag()
    {
        m_attributes.clear();
        for (;;) {
            skip(kTag);
            if (m_p == m_end)
                return false;
            const unsigned char c = *m_p;
            if (c == '>') {
                ++m_p;
                return true;
            }
            if (c == '"' || c == '\'') {
                if (!newAttributeName())
                    return false;
                ++m_p;
                if (!attributeValue(c == '"' ? kDoubleQuoted : kSingleQuoted, c))
                    return false;
            } else if (c == '<' || c == '&' || !character()) {
                return false;
            }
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
        const std::string_view name(reinterpret_cast<const char *>(q), std::size_t(end - q));
        if (std::find(m_attributes.begin(), m_attributes.end(), name) != m_attributes.end())
            return false;
        m_attributes.push_back(name);
        return true;
    }

    bool attributeValue(const Table &stops, unsigned char quote)
    {
        for (;;) {
            skip(stops);
            if (m_p == m_end)
                return false;
            const unsigned char c = *m_p;
            if (c == quote) {
                ++m_p;
                return true;
            }
            if (c == '<')
                return false;
            if (c == '&' ? !reference() : !character())
                return false;
        }
    }

    bool comment()
    {
        for (;;) {
            skip(kComment);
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
            if (!skipTo(kCData, ']'))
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
            if (!skipTo(kProcessing, '?'))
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
        return skipTo(quote == '"' ? kLiteralDouble : kLiteralSingle, quote);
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
            skip(kDoctype);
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
    std::vector<std::string_view> m_attributes; // of the tag being read
};

} // namespace

bool isWellFormed(QByteArrayView utf8)
{
    return Scanner(utf8).run();
}

} // namespace XmlCheck
