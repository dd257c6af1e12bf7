/*
 * Builds a node tree from parser callbacks and opens the files a document names. ParseFile and
 * ParseNamedFile both end in ParseDescriptor, which feeds the parser in chunks. The handlers then
 * hang nodes below m_current, the innermost open node, and must leave it where the next sibling
 * belongs. External subsets and entities are read by a second document that starts with the same
 * base, a file depth one higher and the same byte budget, so a chain of files draws on one
 * allowance.
 */
#include "host/xml/XMLDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace LMXML {
namespace {

// Serves both as the read size and as the charge for opening a file.
constexpr int kChunkBytes = 1024;

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool isAbsoluteName(const char* name)
{
    if (isSeparator(name[0]))
        return true;
    // An empty name ends the test at its terminator, so name[1] is read only after a letter.
    // "C:x.dtd" counts as absolute.
    const char c = name[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':';
}

// The base's folder with its final separator; empty when the base has none.
std::string folderOf(const char* base)
{
    std::string folder = base ? base : "";
    const size_t cut = folder.find_last_of("/\\");
    folder.resize(cut == std::string::npos ? 0 : cut + 1);
    return folder;
}

// Owns one descriptor and closes it on every return path; -1 means it holds none. Copying is
// disabled because two owners would close the same number twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Opens a regular file without blocking (a FIFO or a device answers at once and is refused).
int openRegularFile(int folderFd, const char* name, int extraFlags)
{
    FileDescriptor fd(::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags));
    struct stat info;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return fd.Release();
}

// Opens the path when it lies inside the folder: every step below the folder is walked without
// following links, and ".." is refused.
int openInsideFolder(const std::string& folder, const std::string& path)
{
    // A relative name already starts with the folder, so only an absolute name can fail here. The
    // test compares text alone; the walk below checks the real directories.
    if (path.compare(0, folder.size(), folder) != 0)
        return -1;
    FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
        return -1;
    std::string rest = path.substr(folder.size());
    size_t pos = 0;
    while (true) {
        const size_t slash = rest.find('/', pos);
        const std::string part =
            rest.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "..")
            return -1;
        // The last part must name a file. A path ending in a slash leaves an empty part and is
        // refused.
        if (slash == std::string::npos)
            return part.empty() || part == "." ? -1 : openRegularFile(dir.Get(), part.c_str(), O_NOFOLLOW);
        if (!part.empty() && part != ".") {
            const int next =
                ::openat(dir.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                return -1;
            // The next directory was opened relative to the old one, so the old one can be closed
            // only now.
            dir.Reset(next);
        }
        pos = slash + 1;
    }
}

}  // namespace

// With base "/data/a.xml", the name "b.dtd" gives "/data/b.dtd". An absolute name, or any name
// without a base, comes back unchanged, and a null name gives an empty string.
std::string ResolveDocumentPath(const char* base, const char* name)
{
    if (!name)
        return {};
    if (!base || isAbsoluteName(name))
        return name;
    return folderOf(base) + name;
}

CXMLDocument::CXMLDocument(int namespaces, const char* encodingName)
    : CXMLParser(namespaces, encodingName), m_namespaces(namespaces),
      m_hasEncodingName(encodingName != nullptr)
{
    // Kept so that ReadExternalSubset can build its nested document with the same encoding; the
    // separate flag tells a null name from an empty one.
    if (encodingName)
        m_encodingName = encodingName;
    SetExpandInternalEntities(1);
    // The root may end up null when memory runs out. A constructor cannot return that, so the
    // parse methods test m_root before they start.
    m_root = new (std::nothrow) CXMLNode(this, kXmlNodeRoot, false);
    if (m_root && !m_root->SetName("?XML")) {
        delete m_root;
        m_root = nullptr;
    }
    m_current = m_root;
}

CXMLDocument::~CXMLDocument()
{
    delete m_root;
}

CXMLParser* CXMLDocument::CreateParser(int namespaces, const char* encodingName)
{
    return new (std::nothrow) CXMLDocument(namespaces, encodingName);
}

// Appends a node as the last child of m_current and makes it current. On failure it returns null
// and leaves m_current alone. Callers adding a node that takes no children must put the old
// m_current back, or later siblings would land inside it.
CXMLNode* CXMLDocument::NewNode(int type, const char* name)
{
    const bool ownText =
        type == kXmlNodeComment || type == kXmlNodeProcessingInstruction || type == kXmlNodeDefault;
    auto* node = new (std::nothrow) CXMLNode(this, type, ownText);
    if (!node)
        return nullptr;
    if ((name && !node->SetName(name)) ||
        (m_current && !m_current->InsertChild(node, m_current->GetChildCount()))) {
        delete node;
        return nullptr;
    }
    m_current = node;
    return node;
}

const char* CXMLDocument::ResolvePublicId(const char*)
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Files

int CXMLDocument::ParseFile(const char* fileName)
{
    // Unlike ParseNamedFile, this takes a path chosen by the caller, so it is not confined to the
    // base's folder and links are followed.
    if (!fileName || !IsConstructed() || !m_root)
        return 0;
    const std::string path = ResolveDocumentPath(GetBase(), fileName);
    return ParseDescriptor(openRegularFile(AT_FDCWD, path.c_str(), 0), path);
}

int CXMLDocument::ParseNamedFile(const char* name)
{
    if (!name || !IsConstructed() || !m_root)
        return 0;
    int fd = -1;
    std::string path;
    // Without a base (a document read from memory) nothing is opened.
    if (GetBase() && m_fileDepth <= kMaxNamedFileDepth) {
        path = ResolveDocumentPath(GetBase(), name);
        fd = openInsideFolder(folderOf(GetBase()), path);
    }
    return ParseDescriptor(fd, path);
}

// Takes ownership of fd, and -1 is allowed. The base becomes this file's path, so names inside it
// resolve beside it: "/d/a.xml" may name "s/b.dtd", whose own names must then lie in "/d/s/".
int CXMLDocument::ParseDescriptor(int fd, const std::string& path)
{
    FileDescriptor file(fd);
    struct stat info;
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 ||
        static_cast<size_t>(info.st_size) > m_budget->bytes || !SetBase(path.c_str())) {
        SetErrorCode(kXmlErrorNoMemory);  // the code of a file that cannot be opened
        return 0;
    }
    // Opening costs a share of the budget too, so empty files cannot be named without end.
    m_budget->bytes -= std::min<size_t>(m_budget->bytes, kChunkBytes);
    char chunk[kChunkBytes];
    int result = 1;
    while (result) {
        const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
        // The budget is tested again for each chunk, since the file may have grown after fstat and
        // the opening charge has been taken.
        if (got < 0 || static_cast<size_t>(got) > m_budget->bytes) {
            SetErrorCode(kXmlErrorNoMemory);
            return 0;
        }
        if (got == 0)
            break;
        m_budget->bytes -= static_cast<size_t>(got);
        result = Parse(chunk, static_cast<int>(got), 0);
    }
    if (result)
        result = Parse(chunk, 0, 1);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Handlers

void CXMLDocument::LeaveCurrent()
{
    if (m_current && m_current->GetParent()) {
        m_current->CloseText();
        m_current = m_current->GetParent();
    }
}

void CXMLDocument::OnStartElement(void*, const char* name, const char** atts)
{
    CXMLNode* node = NewNode(kXmlNodeElement, name);
    if (!node) {
        // The end tag still arrives for an element that got no node. Counting it lets OnEndElement
        // use up that tag instead of closing the parent.
        ++m_skippedElements;
        return;
    }
    node->AddAttributes(atts);
}

void CXMLDocument::OnEndElement(void*, const char*)
{
    if (m_skippedElements > 0) {
        --m_skippedElements;
        return;
    }
    LeaveCurrent();
}

// Text may arrive in several pieces; a piece of the same type as the last child is joined to it.
// Otherwise a new node is made, and m_current is restored even when that fails.
void CXMLDocument::AddText(int type, const char* s, int len)
{
    if (!m_current)
        return;
    CXMLNode* node = m_current->GetChild(m_current->GetChildCount() - 1);
    if (!node || node->GetType() != type) {
        CXMLNode* current = m_current;
        node = NewNode(type, nullptr);
        m_current = current;
        if (!node)
            return;
    }
    node->AppendText(s, len);
    if (!node->HasText())
        delete node;
}

void CXMLDocument::OnCharacterData(void*, const char* s, int len)
{
    AddText(kXmlNodeCharacterData, s, len);
}

void CXMLDocument::OnDefault(void*, const char* s, int len)
{
    AddText(kXmlNodeDefault, s, len);
}

void CXMLDocument::OnStartCdataSection(void*)
{
    // The markers are stored as ordinary character data, so they join the neighbouring text. The
    // opening one is added before verbatim mode starts and the closing one before it ends.
    AddText(kXmlNodeCharacterData, "<![CDATA[", 9);
    if (m_root)
        m_root->SetVerbatim(true);
}

void CXMLDocument::OnEndCdataSection(void*)
{
    AddText(kXmlNodeCharacterData, "]]>", 3);
    if (m_root)
        m_root->SetVerbatim(false);
}

void CXMLDocument::OnComment(void*, const char* data)
{
    CXMLNode* current = m_current;
    CXMLNode* node = NewNode(kXmlNodeComment, "!");
    m_current = current;
    if (node)
        node->AppendText(data, -1);
}

void CXMLDocument::OnProcessingInstruction(void*, const char* target, const char* data)
{
    // The XML declaration gets no node. The match is exact, so "xml-stylesheet" is still kept.
    if (!target || std::strcmp(target, "xml") == 0)
        return;
    CXMLNode* current = m_current;
    CXMLNode* node = NewNode(kXmlNodeProcessingInstruction, target);
    m_current = current;
    if (node)
        node->AppendText(data, -1);
}

void CXMLDocument::OnDoctypeName(void*, const char* name, int len)
{
    // The doctype stays current until OnDoctypeClose, so the identifiers reported in between
    // attach to it. The name comes with a length, hence the separate SetName; if that fails, an
    // empty name keeps the node in place.
    CXMLNode* node = NewNode(kXmlNodeDoctype, nullptr);
    if (node && !node->SetName(name, static_cast<size_t>(len)))
        node->SetName("");
}

void CXMLDocument::OnDoctypeClose(void*)
{
    LeaveCurrent();
}

void CXMLDocument::OnDoctypePublicId(void*, const char* s, int len)
{
    if (IsStandalone() || !m_current)
        return;
    try {
        const std::string publicId(s, static_cast<size_t>(len));
        m_current->AddAttribute("public", publicId.c_str());
        // The base implementation resolves nothing, so a subset is read here only when an override
        // supplies a system identifier.
        if (const char* systemId = ResolvePublicId(publicId.c_str()))
            ReadExternalSubset(systemId);
    } catch (const std::bad_alloc&) {
    }
}

void CXMLDocument::OnDoctypeSystemId(void*, const char* s, int len)
{
    if (IsStandalone())
        return;
    try {
        ReadExternalSubset(std::string(s, static_cast<size_t>(len)));
    } catch (const std::bad_alloc&) {
    }
}

void CXMLDocument::ReadExternalSubset(const std::string& systemId)
{
    if (!m_current)
        return;
    auto* nested =
        new (std::nothrow) CXMLDocument(m_namespaces, m_hasEncodingName ? m_encodingName.c_str() : nullptr);
    if (!nested)
        return;
    // Depth, budget and base must be set before ParseNamedFile, which checks the first two and
    // opens nothing without a base.
    nested->m_fileDepth = m_fileDepth + 1;
    nested->m_budget = m_budget;
    if (nested->SetBase(GetBase()))
        nested->ParseNamedFile(systemId.c_str());
    const int code = nested->GetErrorCode();
    // A subset need not contain an element, so ending without one also counts as success. Other
    // errors leave the doctype as it was.
    if (code == kXmlErrorNone || code == kXmlErrorNoElements) {
        CXMLNode* doctype = m_current;
        doctype->RemoveAttribute(doctype->FindAttribute("system"));
        doctype->AddAttribute("system", systemId.c_str());
        CXMLNode* last = doctype->GetChild(doctype->GetChildCount() - 1);
        // If the public identifier already supplied a subset, a later system identifier replaces
        // only the attribute and no second tree is added.
        if (!last || last->GetType() != kXmlNodeRoot) {
            if (CXMLNode* subset = NewNode(kXmlNodeRoot, systemId.c_str())) {
                subset->CopyTree(*nested->GetRoot());
                // NewNode made the subset current; the doctype must be current again for the
                // handlers that follow.
                m_current = doctype;
                // The copy brings the subset's base along; this document's names stay relative
                // to this document.
                const std::string base = GetBase() ? GetBase() : "";
                GetDTD().CopyFrom(nested->GetDTD());
                SetBase(base.empty() ? nullptr : base.c_str());
            }
        }
    }
    delete nested;
}

int CXMLDocument::OnExternalEntityRef(void*, const char* context, const char*, const char* systemId,
                                      const char*)
{
    CXMLParser* parser = CreateExternalEntityParser(context, nullptr);
    if (!parser)
        return 0;
    // The factory returns the parser base class, but depth and budget exist only on a document, so
    // another kind of parser is discarded and the entity reported as failed.
    auto* entity = dynamic_cast<CXMLDocument*>(parser);
    if (!entity) {
        delete parser;
        return 0;
    }
    entity->m_fileDepth = m_fileDepth + 1;
    entity->m_budget = m_budget;
    const int result = entity->SetBase(GetBase()) ? entity->ParseNamedFile(systemId) : 0;
    delete entity;
    return result;
}

// The default is passed up as a real name, so nested subsets, created as plain CXMLDocument
// objects, receive it too.
CVSTXMLDocument::CVSTXMLDocument(int namespaces, const char* encodingName)
    : CXMLDocument(namespaces, encodingName ? encodingName : "ISO-8859-1")
{}

}  // namespace LMXML
