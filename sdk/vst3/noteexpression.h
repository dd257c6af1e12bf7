// Note expression types of an instrument and the container that answers the host's queries.
#pragma once

#include "sdk/vst3/fobject.h"
#include "sdk/vst3/ivstnoteexpression.h"

#include <string_view>
#include <vector>

namespace vst3 {

// A type over normalised values 0..1; texts show the value with `precision` decimals, or the
// step for stepped types.
class NoteExpressionType : public FObject
{
    VST3_CLASS_ID("NoteExpressionType", FObject)
public:
    NoteExpressionType();
    explicit NoteExpressionType(const NoteExpressionTypeInfo& info);
    NoteExpressionType(NoteExpressionTypeID typeId, std::string_view title, std::string_view shortTitle,
                       std::string_view units, int32 unitId, NoteExpressionValue defaultValue,
                       NoteExpressionValue minimum, NoteExpressionValue maximum, int32 stepCount,
                       int32 flags = 0, ParamID associatedParameterId = kNoParamId);

    virtual const NoteExpressionTypeInfo& getInfo() const { return info; }
    virtual NoteExpressionTypeInfo& getInfo() { return info; }

    virtual tresult getStringByValue(NoteExpressionValue valueNormalized, String128 string);
    virtual tresult getValueByString(const TChar* string, NoteExpressionValue& valueNormalized);

    int32 getPrecision() const { return precision; }
    void setPrecision(int32 value) { precision = value; }
    uint32 getPhysicalUITypeID() const { return physicalUITypeID; }
    void setPhysicalUITypeID(uint32 id) { physicalUITypeID = id; }

protected:
    NoteExpressionTypeInfo info{};
    int32 precision = 4;
    uint32 physicalUITypeID = kInvalidPUITypeID;
};

// A type whose texts show a plain range: plain = minimum + normalised * (maximum - minimum).
// The host sees normalised 0..1 bounds and the normalised default.
class RangeNoteExpressionType : public NoteExpressionType
{
    VST3_CLASS_ID("RangeNoteExpressionType", NoteExpressionType)
public:
    RangeNoteExpressionType(NoteExpressionTypeID typeId, std::string_view title, std::string_view shortTitle,
                            std::string_view units, int32 unitId, NoteExpressionValue defaultPlainValue,
                            NoteExpressionValue plainMin, NoteExpressionValue plainMax, int32 flags = 0,
                            ParamID associatedParameterId = kNoParamId);

    tresult getStringByValue(NoteExpressionValue valueNormalized, String128 string) override;
    tresult getValueByString(const TChar* string, NoteExpressionValue& valueNormalized) override;

    NoteExpressionValue getMinimum() const { return plainMin; }
    NoteExpressionValue getMaximum() const { return plainMax; }
    // A new plain range; the default keeps its plain value when it still lies inside.
    void setRange(NoteExpressionValue minimum, NoteExpressionValue maximum,
                  NoteExpressionValue defaultPlainValue);

    NoteExpressionValue toPlain(NoteExpressionValue normalized) const;
    NoteExpressionValue toNormalized(NoteExpressionValue plain) const;

private:
    NoteExpressionValue plainMin;
    NoteExpressionValue plainMax;
};

// Owns note expression types (one reference each) in the order they were added.
class NoteExpressionTypeContainer
{
public:
    NoteExpressionTypeContainer() = default;
    NoteExpressionTypeContainer(const NoteExpressionTypeContainer&) = delete;
    NoteExpressionTypeContainer& operator=(const NoteExpressionTypeContainer&) = delete;
    ~NoteExpressionTypeContainer() { removeAll(); }

    // Takes over the caller's reference.
    bool addNoteExpressionType(NoteExpressionType* type);
    bool removeNoteExpressionType(NoteExpressionTypeID typeId);
    void removeAll();

    // The first type of that id, or null.
    NoteExpressionType* getNoteExpressionType(NoteExpressionTypeID typeId) const;
    int32 getNoteExpressionCount() const { return static_cast<int32>(types.size()); }
    // kInvalidArgument for an index outside the list.
    tresult getNoteExpressionInfo(int32 noteExpressionIndex, NoteExpressionTypeInfo& info) const;
    tresult getNoteExpressionStringByValue(NoteExpressionTypeID id, NoteExpressionValue valueNormalized,
                                           String128 string) const;
    tresult getNoteExpressionValueByString(NoteExpressionTypeID id, const TChar* string,
                                           NoteExpressionValue& valueNormalized) const;
    // Each entry of the list gets the first type of its physical UI type, else kInvalidTypeID.
    tresult getPhysicalUIMapping(PhysicalUIMapList& list) const;

private:
    std::vector<NoteExpressionType*> types;
};

}  // namespace vst3
