#pragma once

// One node of a document tree: elements with their attributes, character data, comments,
// processing instructions, the document type declaration and default text. Elements, character
// data and the document's root keep their text in the document's shared text buffer, where an
// element's text covers the text of everything inside it; comments, processing instructions and
// default text keep their own buffer. Nodes own their children.

#include "host/xml/StringPool.h"

#include <cstddef>
#include <string>
#include <vector>

namespace LMXML {

class CXMLDocument;

enum XmlNodeType
{
    kXmlNodeElement = 0,
    kXmlNodeCharacterData = 1,
    kXmlNodeComment = 2,
    kXmlNodeRoot = 3,  // also a copied external subset
    kXmlNodeDoctype = 4,
    kXmlNodeProcessingInstruction = 5,
    kXmlNodeDefault = 6,
};

class CXMLNode
{
public:
    // A node of the document (or of none); it uses the document's shared text buffer unless
    // ownText is set or there is no document.
    CXMLNode(CXMLDocument* document, int type, bool ownText);
    // Takes the node out of its parent and deletes its whole subtree, without recursion.
    ~CXMLNode();
    CXMLNode(const CXMLNode&) = delete;
    CXMLNode& operator=(const CXMLNode&) = delete;

    int GetType() const { return m_type; }
    const char* GetName() const { return m_hasName ? m_name.c_str() : nullptr; }
    // Replaces the name by a copy; false when memory runs out.
    bool SetName(const char* name);
    bool SetName(const char* name, size_t length);

    // The node's text: its start and length (the buffer's start and 0 when it has none).
    const char* GetText(int* length) const;
    bool HasText() const { return m_textStart >= 0; }
    // Adds text (length -1: up to the NUL), normalised unless the adding node is verbatim; false
    // when memory runs out.
    bool AppendText(const char* text, int length = -1);
    // Extends the node's text to the end of its buffer, so it covers everything added inside it.
    void CloseText();
    void SetVerbatim(bool verbatim) { m_verbatim = verbatim; }

    int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
    int FindAttribute(const char* name) const;
    bool AddAttribute(const char* name, const char* value);
    // Pairs of name and value, ended by a null name; stops at the first failure.
    bool AddAttributes(const char** pairs);
    void RemoveAttribute(int index);
    const char* GetAttributeName(int index) const;
    const char* GetAttributeValue(int index, const char* fallback) const;
    // The value of the first attribute with exactly that name, or the fallback.
    const char* GetAttribute(const char* name, const char* fallback = nullptr) const
    {
        return GetAttributeValue(FindAttribute(name), fallback);
    }

    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CXMLNode* GetChild(int index) const;
    CXMLNode* GetParent() const { return m_parent; }
    CXMLDocument* GetDocument() const { return m_document; }
    // Index 0 to the count (the count appends); false for other indexes or without memory.
    bool InsertChild(CXMLNode* child, int index);
    // Takes the child out without deleting it; whoever took it out deletes it.
    void RemoveChild(CXMLNode* child);

    // Makes this node a copy of the source's subtree: type, text, attributes and children (each
    // appended under the child's name). The node keeps its own name. Without recursion.
    bool CopyTree(const CXMLNode& source);

private:
    struct Attribute
    {
        std::string name;
        std::string value;
    };

    CStringPool& TextBuffer() const;
    bool UsesSharedText() const { return m_textBuffer != &m_ownText; }
    // Adds the text to this node's buffer with the normalisation rules; answers where the added
    // text starts, or -1 when nothing was added.
    long AddToBuffer(const char* text, size_t length, bool* failed);
    bool CopyContent(const CXMLNode& source);

    int m_type;
    std::string m_name;
    bool m_hasName = false;
    CStringPool m_ownText;
    CStringPool* m_textBuffer;
    long m_textStart = -1;
    size_t m_textLength = 0;
    CXMLDocument* m_document;
    CXMLNode* m_parent = nullptr;
    std::vector<CXMLNode*> m_children;
    std::vector<Attribute> m_attributes;
    bool m_verbatim = false;
};

}  // namespace LMXML
