#pragma once

#include <QByteArrayView>

// The well-formedness rules of XML 1.0 that the release list's parser
// (pugixml) does not check, tested in one pass over the document's UTF-8
// bytes before it parses them. A document this refuses is not read at all:
// its texts would come out other than an XML reader gives them.
namespace XmlCheck {

// True when `utf8` (an optional UTF-8 byte-order mark first) passes:
//  - every byte sequence is well-formed UTF-8 and every character one XML
//    allows (no control characters but tab, line feed and carriage return,
//    no U+FFFE or U+FFFF);
//  - character references name such characters, and entity references are
//    the five predefined ones: this program reads no DTD, so a document
//    that needs entities of its own (declared in it or elsewhere) is
//    refused too;
//  - comments hold no "--", text holds no "]]>", attribute values no "<",
//    no attribute name comes twice in a tag, and comments, CDATA sections,
//    processing instructions and tags are closed;
//  - the XML declaration, when there is one, opens the document and has a
//    version 1.x; no other processing instruction is named "xml";
//  - exactly one root element, with only white space, comments, processing
//    instructions and one document type declaration before it, and only
//    white space, comments and processing instructions after it.
// The characters of names beyond ASCII, the matching of tag names and the
// rest of the form of a tag are the parser's to check; the declarations
// inside a document type declaration are skipped, not read.
bool isWellFormed(QByteArrayView utf8);

} // namespace XmlCheck
