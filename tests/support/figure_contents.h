// What a figure file says: the text of a PDF (pdftotext, from poppler-utils), the text elements
// of an SVG (libxml2), the size and resolution of a PNG (from its header chunks). Users link
// LibXml2.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"

namespace test_support {

// The text of the PDF file as pdftotext reads it, in reading order; "" when it cannot.
inline std::string pdf_text_of_file(const std::filesystem::path& pdf) {
    std::string q = "'";
    for (const char c : pdf.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    q += "'";
    FILE* p = ::popen(("pdftotext -q " + q + " - 2>/dev/null").c_str(), "r");
    if (p == nullptr) return "";
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    ::pclose(p);
    return text;
}

inline std::string pdf_text(const std::string& bytes) {
    const temp_dir dir;
    write_file(dir.path() / "figure.pdf", bytes);
    return pdf_text_of_file(dir.path() / "figure.pdf");
}

struct svg_contents {
    bool parsed = false;
    std::string width, height;       // of the root element
    std::vector<std::string> texts;  // every <text>, in document order
};

inline void collect_texts(xmlNode* n, std::vector<std::string>& out) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (std::string(reinterpret_cast<const char*>(n->name)) == "text") {
            xmlChar* t = xmlNodeGetContent(n);
            out.emplace_back(reinterpret_cast<const char*>(t));
            xmlFree(t);
        }
        collect_texts(n->children, out);
    }
}

inline svg_contents svg_of(const std::string& bytes) {
    svg_contents c;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "figure.svg", nullptr,
                      XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc) return c;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || std::string(reinterpret_cast<const char*>(root->name)) != "svg")
        return c;
    c.parsed = true;
    for (const char* name : {"width", "height"}) {
        xmlChar* v = xmlGetProp(root, reinterpret_cast<const xmlChar*>(name));
        (std::string(name) == "width" ? c.width : c.height) =
            v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
    }
    collect_texts(root->children, c.texts);
    return c;
}

struct png_header {
    std::uint32_t width = 0, height = 0;
    std::uint32_t x_per_metre = 0, y_per_metre = 0;  // pHYs, 0 when absent
    double dpi() const { return x_per_metre * 0.0254; }
};

// The size (IHDR) and resolution (pHYs) of PNG bytes; zero width when they are not a PNG.
inline png_header png_header_of(const std::string& bytes) {
    png_header h;
    const auto be32 = [&](std::size_t at) {
        return std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24 |
               std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
               std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8 |
               std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
    };
    if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return h;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = be32(at);
        const std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + length > bytes.size()) break;
        if (type == "IHDR") {
            h.width = be32(at + 8);
            h.height = be32(at + 12);
        } else if (type == "pHYs" && length == 9 && bytes[at + 16] == 1) {
            h.x_per_metre = be32(at + 8);
            h.y_per_metre = be32(at + 12);
        }
        at += 12 + length;
    }
    return h;
}

}  // namespace test_support
