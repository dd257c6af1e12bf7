#pragma once

// A parser that builds the document as a tree of nodes in memory. The root (type 3, "?XML")
// holds the top-level nodes; elements, character data, comments, processing instructions, the
// document type declaration with the identifiers it names, and default text become nodes.
//
// Files named by a document (its external subset and external entities) are read only when they
// are regular files inside the folder of the document that names them, reached without following
// links, at most kMaxNamedFileBytes each, at most kMaxNamedFileDepth files below the first, and
// together no more than kMaxNamedFileBytes. A document parsed from memory has no base and reads
// no file at all.

#include "host/xml/XMLNode.h"
#include "host/xml/XMLParser.h"

#include <cstddef>
#include <string>

namespace LMXML {

// The path of a file that a document names: names beginning with '/', '\' or a drive letter and
// ':' stay as they are, and so does every name when there is no base; otherwise the base's folder
// (up to and including its last '/' or '\') followed by the name.
std::string ResolveDocumentPath(const char* base, const char* name);

class CXMLDocument : public CXMLParser
{
public:
    static constexpr size_t kMaxNamedFileBytes = size_t(16) << 20;
    static constexpr int kMaxNamedFileDepth = 8;

    CXMLDocument(int namespaces, const char* encodingName);
    ~CXMLDocument() override;

    CXMLParser* CreateParser(int namespaces, const char* encodingName) override;

    CXMLNode* GetRoot() const { return m_root; }
    CStringPool& SharedText() { return m_sharedText; }
    // A node of this document with a copy of the name, appended to the current node and made
    // current; null when memory runs out.
    CXMLNode* NewNode(int type, const char* name);
    // Reads the file in chunks of 1,024 bytes; its path becomes the base. 1 when the document was
    // accepted; 0 with error code 1 when the file cannot be opened (also when it is no regular
    // file or larger than kMaxNamedFileBytes), else the parser's code.
    int ParseFile(const char* fileName);
    // The system identifier for a public identifier, or null.
    virtual const char* ResolvePublicId(const char* publicId);

protected:
    void OnStartElement(void* arg, const char* name, const char** atts) override;
    void OnEndElement(void* arg, const char* name) override;
    void OnCharacterData(void* arg, const char* s, int len) override;
    void OnProcessingInstruction(void* arg, const char* target, const char* data) override;
    void OnComment(void* arg, const char* data) override;
    void OnStartCdataSection(void* arg) override;
    void OnEndCdataSection(void* arg) override;
    void OnDefault(void* arg, const char* s, int len) override;
    int OnExternalEntityRef(void* externalArg, const char* context, const char* base, const char* systemId,
                            const char* publicId) override;
    void OnDoctypeName(void* arg, const char* name, int len) override;
    void OnDoctypeSystemId(void* arg, const char* s, int len) override;
    void OnDoctypePublicId(void* arg, const char* s, int len) override;
    void OnDoctypeClose(void* arg) override;

private:
    // Bytes still allowed for the files that one document and the files it names read.
    struct FileBudget
    {
        size_t bytes = kMaxNamedFileBytes;
    };

    // Adds text to the current node's last child of that type, or to a new one.
    void AddText(int type, const char* s, int len);
    // Reads a file that a document names, under the rules above.
    int ParseNamedFile(const char* name);
    int ParseDescriptor(int fd, const std::string& path);
    void ReadExternalSubset(const std::string& systemId);
    void LeaveCurrent();

    CStringPool m_sharedText;
    CXMLNode* m_root = nullptr;
    CXMLNode* m_current = nullptr;
    int m_namespaces;
    std::string m_encodingName;
    bool m_hasEncodingName;
    // Start tags whose node could not be made; their end tags leave the current node alone.
    int m_skippedElements = 0;
    int m_fileDepth = 0;
    FileBudget m_ownBudget;
    FileBudget* m_budget = &m_ownBudget;
};

// The document of parameter-structure files: ISO-8859-1 unless another encoding is named (a
// byte-order mark still selects UTF-8 or UTF-16).
class CVSTXMLDocument : public CXMLDocument
{
public:
    CVSTXMLDocument(int namespaces, const char* encodingName);
};

}  // namespace LMXML
