#pragma once
// XML trees for the package formats (DOCX, ODT, e-books) and clipboard HTML:
// TXML nodes, finders that never return nil, builders, a small tolerant parser
// (UTF-8, the five predefined entities, numeric references, CDATA, no DTD and so
// no external entities) and the writer.
//
// Attributes of all nodes live in two program-wide parallel lists, because a DOCX
// part easily has hundreds of thousands of them: a node holds the index range
// FirstAttr..LastAttr. All attributes of one node must therefore be added one after
// the other. A reader or writer run clears the lists (ClearXMLAttributes) before it
// parses or builds and after it released its trees. Nodes are recycled through a
// pool; ReleaseXMLTree gives a tree back.
//
// The package formats carry values of our own in comments such as
// "<!-- qdx:caretPosPar=12 -->"; other programs ignore them and the parser turns
// them back into nodes.
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TXML {
public:
    std::vector<TXML*> Items;      // children in document order, owned by the tree
    std::string Name;              // as written, prefix included ("w:p")
    WideString Text;               // character content
    int32_t FirstAttr = -1;        // index into XMLAttrNames/XMLAttrValues; -1: none
    int32_t LastAttr = -1;
    // Set by xml:space or inherited; on the root given to the writer, 1 asks for
    // xml:space marks on texts with outer blanks.
    uint8_t PreserveSpace = 0;
    std::string Path;              // the file a root was read from or will be written to
    TXML* Parent = nullptr;        // kept by callers that need it; the parser leaves it nil
    int32_t Tag = 0;               // caller's value; a non-zero low byte writes the node as a comment
    int32_t Data1 = 0;             // caller's values
    int32_t Data2 = 0;

    int Count() const { return int(Items.size()); }

    TXML* AddChild(const std::string& ChildName);
    TXML* AddWChild(const std::string& LocalName) { return AddChild("w:" + LocalName); }
    void AddAttr(const std::string& AttrName, const AnsiString& Value);   // value in code page 1252
    void AddAttrW(const std::string& AttrName, const WideString& Value);
    void AddAttrInt(const std::string& AttrName, int32_t Value);
    void AddWAttr(const std::string& LocalName, const AnsiString& Value) { AddAttr("w:" + LocalName, Value); }
    void AddWAttrInt(const std::string& LocalName, int32_t Value) { AddAttrInt("w:" + LocalName, Value); }
    void AddWVal(const AnsiString& Value) { AddWAttr("val", Value); }
    void SetTextInt(int32_t Value);

    bool FindAttr(const std::string& AttrName, WideString& Value) const;
    bool FindWAttr(const std::string& LocalName, AnsiString& Value) const;
    bool FindWAttrW(const std::string& LocalName, WideString& Value) const;
    // These return EmptyXMLNode, never nil, so that finders can be chained.
    TXML* FindChild(const std::string& ChildName) const;
    TXML* FindChildByAttr(const std::string& ChildName, const std::string& AttrName, const WideString& Value) const;
    TXML* FindChildByTag(int32_t Value) const;
};

extern std::vector<std::string> XMLAttrNames;
extern std::vector<WideString> XMLAttrValues;
// Empties both attribute lists and gives their memory back.
void ClearXMLAttributes();

// The shared node with no name, text, attributes or children (its Parent is
// itself). It must never be changed: builders raise Exception when asked to.
extern TXML* const EmptyXMLNode;

// Switches a caller sets around one parse or write.
extern bool XMLTrimText;            // trim blanks around texts of nodes without xml:space
extern bool XMLOpenDocumentMode;    // trimming by element name, xml:space ignored
extern bool XMLContentNodes;        // each text run becomes a child "content:qdx"
extern bool XMLLineBreaks;          // the writer puts CR LF before every element

// Elements nested deeper than this are skipped with everything in them.
constexpr int XMLMaxDepth = 256;

TXML* NewXMLNode();
// Parses a file; EmptyXMLNode when it is missing, unreadable or holds no element.
// The root's Path is set and the root appended to Roots when given.
TXML* ReadXMLFile(const std::string& FileName, std::vector<TXML*>* Roots = nullptr);
// Parses bytes in memory; EmptyXMLNode when they hold no element.
TXML* ParseXML(const void* Data, size_t Size);
// The root (with its Path set) written with Header first; Capacity pre-sizes the
// buffer. With Defer the bytes are handed to the ZIP writer for Path (an empty
// placeholder file keeps the part in the package folder). Raises on write errors.
void WriteXMLFile(TXML* Root, const std::string& Header, int32_t Capacity, bool Defer);
// The tree as bytes, as WriteXMLFile would write them.
std::string XMLToText(const TXML* Root, const std::string& Header);
// Gives the nodes back to the pool, up to MaxPooledXMLNodes kept; the rest (a
// long document's tree) are freed for the document's own use.
void ReleaseXMLTree(TXML* Node);
constexpr size_t MaxPooledXMLNodes = 65536;
size_t PooledXMLNodeCount();
// Frees every pooled node (the main window calls it when memory runs high).
void EmptyXMLNodePool();

} // namespace qv
