/*
 * Builds and copies tree nodes whose text lives in a growing buffer, held as a start offset and a
 * length instead of as a string per node. Text enters through AppendText, which normalises white
 * space, records where the node's part begins and passes that start up to ancestors that have
 * none. Their lengths are not kept up to date on the way: CloseText must run once a node's content
 * is complete. A parent owns its children through m_children, so linking, unlinking and deleting
 * have to keep that list and m_parent in step.
 */
#include "host/xml/XMLNode.h"

#include "host/xml/XMLDocument.h"

#include <cstring>
#include <new>
#include <utility>

namespace LMXML {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Takes the buffer's current string back to a length.
void chopTo(CStringPool& pool, size_t length)
{
    while (pool.Length() > length)
        pool.Chop();
}

}  // namespace

// m_textBuffer may point at the node's own m_ownText, so a node must stay at one address for its
// whole life.
CXMLNode::CXMLNode(CXMLDocument* document, int type, bool ownText)
    : m_type(type), m_textBuffer(document && !ownText ? &document->SharedText() : &m_ownText),
      m_document(document)
{}

CXMLNode::~CXMLNode()
{
    if (m_parent)
        m_parent->RemoveChild(this);
    // Deletes the subtree from its deepest last child upwards, one node at a time; each node
    // deleted here has no children left and no parent, so its own destructor does not walk.
    CXMLNode* node = this;
    // Goes down to a last child, deletes it and steps back up until this node has no children.
    // With children A and B, and C inside B, the order is C, B, A.
    while (true) {
        if (!node->m_children.empty()) {
            node = node->m_children.back();
            continue;
        }
        if (node == this)
            break;
        CXMLNode* parent = node->m_parent;
        parent->m_children.pop_back();
        node->m_parent = nullptr;
        delete node;
        node = parent;
    }
}

bool CXMLNode::SetName(const char* name)
{
    if (name)
        return SetName(name, std::strlen(name));
    // A null name is not an empty one: GetName answers null after this, but "" after SetName("").
    m_name.clear();
    m_hasName = false;
    return true;
}

bool CXMLNode::SetName(const char* name, size_t length)
{
    try {
        m_name.assign(name, length);
    } catch (const std::bad_alloc&) {
        // A failed assign leaves the old name intact, and m_hasName is not touched, so the node
        // stays as it was.
        return false;
    }
    m_hasName = true;
    return true;
}

CStringPool& CXMLNode::TextBuffer() const
{
    return *m_textBuffer;
}

const char* CXMLNode::GetText(int* length) const
{
    const char* start = m_textBuffer->Start();
    if (!start)
        start = "";
    if (m_textStart < 0) {
        *length = 0;
        // The pointer is formed afresh from the offset on each call. The text does not end with a
        // NUL at its length, as the shared buffer may go on with later text, so callers must use
        // the length.
        return start;
    }
    *length = static_cast<int>(m_textLength);
    return start + m_textStart;
}

long CXMLNode::AddToBuffer(const char* text, size_t length, bool* failed)
{
    CStringPool& pool = TextBuffer();
    const size_t before = pool.Length();
    *failed = false;
    // Verbatim text goes in unchanged, blanks included, and gets no separating space. On failure
    // the characters already added are taken back.
    if (m_verbatim) {
        for (size_t i = 0; i < length; ++i) {
            if (!pool.AppendChar(text[i])) {
                chopTo(pool, before);
                *failed = true;
                return -1;
            }
        }
        return length ? static_cast<long>(before) : -1;
    }
    size_t i = 0;
    while (i < length && isBlank(text[i]))
        ++i;
    if (i == length)
        return -1;
    // Separate additions are joined by one space, except before a comma, full stop or semicolon.
    // After "a  b " the buffer holds "a b"; adding "c" gives "a b c", while adding ".c" gives "a
    // b.c".
    const bool separate = m_textStart >= 0 && text[i] != ',' && text[i] != '.' && text[i] != ';';
    if (separate && !pool.AppendChar(' ')) {
        *failed = true;
        return -1;
    }
    // Taken after the separating space, so the offset returned points at the first real character.
    const size_t first = pool.Length();
    bool afterBlank = false;
    for (; i < length; ++i) {
        const bool blank = isBlank(text[i]);
        if (blank && afterBlank)
            continue;
        afterBlank = blank;
        if (!pool.AppendChar(blank ? ' ' : text[i])) {
            chopTo(pool, before);
            *failed = true;
            return -1;
        }
    }
    // Blank runs have shrunk to one space, so this drops at most one trailing space; the next
    // addition decides whether it needs a separator.
    while (pool.Length() > first && pool.LastChar() == ' ')
        pool.Chop();
    if (pool.Length() == first) {
        chopTo(pool, before);
        return -1;
    }
    return static_cast<long>(first);
}

bool CXMLNode::AppendText(const char* text, int length)
{
    if (!text)
        return true;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // A node of the tree adds its text through the document's root, which owns the shared
    // buffer's normalisation state (its text so far and the verbatim flag of a CDATA section).
    CXMLNode* adder = this;
    // A node without a parent, the root among them, adds through its own state instead.
    if (UsesSharedText() && m_parent && m_document && m_document->GetRoot())
        adder = m_document->GetRoot();
    bool failed = false;
    const long added = adder->AddToBuffer(text, n, &failed);
    // Blank text also answers -1 but counts as success; failed tells it from running out of
    // memory.
    if (added < 0)
        return !failed;
    CStringPool& pool = TextBuffer();
    if (adder != this) {
        if (adder->m_textStart < 0)
            adder->m_textStart = added;
        adder->m_textLength = pool.Length() - static_cast<size_t>(adder->m_textStart);
    }
    // The first addition fixes the start; later ones only lengthen the text. In <a>Hello<b>big
    // world</b></a>, a starts at 0 with length 5 and b at 6 with length 9; CloseText on a then
    // makes its length 15.
    if (m_textStart < 0)
        m_textStart = added;
    m_textLength = pool.Length() - static_cast<size_t>(m_textStart);
    // Every ancestor's text starts at its first added text; once one has a start, all of its
    // ancestors have one, so this walk stops early and costs nothing over the document.
    if (UsesSharedText()) {
        for (CXMLNode* up = m_parent; up && up != adder && up->m_textStart < 0 && up->UsesSharedText();
             up = up->m_parent)
            up->m_textStart = added;
    }
    return true;
}

// Needed after the last text inside the node, since AppendText gives ancestors a start but not a
// new length. A node without text stays without.
void CXMLNode::CloseText()
{
    if (m_textStart >= 0)
        m_textLength = TextBuffer().Length() - static_cast<size_t>(m_textStart);
}

int CXMLNode::FindAttribute(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_attributes.size(); ++i)
        if (m_attributes[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Duplicate names are not refused; FindAttribute then finds the one added first.
bool CXMLNode::AddAttribute(const char* name, const char* value)
{
    if (!name || !value)
        return false;
    try {
        m_attributes.push_back({name, value});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Pairs added before a failure stay on the node.
bool CXMLNode::AddAttributes(const char** pairs)
{
    if (!pairs)
        return true;
    for (; pairs[0]; pairs += 2)
        if (!AddAttribute(pairs[0], pairs[1]))
            return false;
    return true;
}

void CXMLNode::RemoveAttribute(int index)
{
    // Later attributes move down by one, so a loop that removes by index must not step forward
    // after a removal.
    if (index >= 0 && index < GetAttributeCount())
        m_attributes.erase(m_attributes.begin() + index);
}

const char* CXMLNode::GetAttributeName(int index) const
{
    return index >= 0 && index < GetAttributeCount() ? m_attributes[static_cast<size_t>(index)].name.c_str()
                                                     : nullptr;
}

const char* CXMLNode::GetAttributeValue(int index, const char* fallback) const
{
    return index >= 0 && index < GetAttributeCount() ? m_attributes[static_cast<size_t>(index)].value.c_str()
                                                     : fallback;
}

CXMLNode* CXMLNode::GetChild(int index) const
{
    return index >= 0 && index < GetChildCount() ? m_children[static_cast<size_t>(index)] : nullptr;
}

// On success the parent takes ownership; on failure the child still belongs to the caller. A
// former parent is not told, so the child must be taken out of it first.
bool CXMLNode::InsertChild(CXMLNode* child, int index)
{
    if (!child || index < 0 || index > GetChildCount())
        return false;
    try {
        m_children.insert(m_children.begin() + index, child);
    } catch (const std::bad_alloc&) {
        return false;
    }
    child->m_parent = this;
    return true;
}

void CXMLNode::RemoveChild(CXMLNode* child)
{
    // Searches from the back, so taking out the last child is quick. A node that is not a child
    // here is left untouched.
    for (size_t i = m_children.size(); i-- > 0;) {
        if (m_children[i] == child) {
            m_children.erase(m_children.begin() + static_cast<long>(i));
            child->m_parent = nullptr;
            return;
        }
    }
}

// Adds to the text and attributes already present; only the type is replaced.
bool CXMLNode::CopyContent(const CXMLNode& source)
{
    m_type = source.m_type;
    if (source.UsesSharedText() && m_document)
        m_textBuffer = &m_document->SharedText();
    else if (!source.UsesSharedText())
        m_textBuffer = &m_ownText;
    // A node of the shared buffer with children holds their text; copying the children adds it
    // again, so only text of its own is added here (else every level would repeat its subtree).
    if (source.HasText() && (!source.UsesSharedText() || source.m_children.empty())) {
        int length = 0;
        const char* text = source.GetText(&length);
        if (!AppendText(text, length))
            return false;
    }
    try {
        m_attributes.reserve(m_attributes.size() + source.m_attributes.size());
        for (const Attribute& attribute : source.m_attributes)
            m_attributes.push_back(attribute);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Copies depth first with an explicit stack; next is the index of the source child still to copy.
// On failure the part already copied stays attached to this node, which owns it.
bool CXMLNode::CopyTree(const CXMLNode& source)
{
    struct Step
    {
        CXMLNode* target;
        const CXMLNode* source;
        size_t next;
    };
    try {
        std::vector<Step> steps;
        if (!CopyContent(source))
            return false;
        steps.push_back({this, &source, 0});
        while (!steps.empty()) {
            Step& step = steps.back();
            if (step.next == step.source->m_children.size()) {
                // All children have added their text by now, so the length can be extended over
                // them.
                step.target->CloseText();
                steps.pop_back();
                continue;
            }
            const CXMLNode* from = step.source->m_children[step.next++];
            auto* node = new CXMLNode(m_document, from->m_type, !from->UsesSharedText());
            // Linking comes before copying the content: AppendText needs m_parent to add through
            // the root and to mark the ancestors' starts. It also means that a later failure does
            // not leak the node.
            if (!step.target->InsertChild(node, step.target->GetChildCount())) {
                delete node;
                return false;
            }
            if ((from->m_hasName && !node->SetName(from->m_name.c_str(), from->m_name.size())) ||
                !node->CopyContent(*from))
                return false;
            // This may move the vector's storage, so the reference step must not be used after it.
            steps.push_back({node, from, 0});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace LMXML
