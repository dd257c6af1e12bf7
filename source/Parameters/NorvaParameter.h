#pragma once

#include "sdk/vst3/fstring.h"
#include "sdk/vst3/parameter.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Parameters/Definitions/TemplateParamSpec.h"

#include <optional>
#include <string>
#include <string_view>

class ReflectiveEnum;

// Base of every parameter object of the controller: the module's range record, lock and
// modulation abilities, value texts with a digit budget, lenient text entry, and the
// MIDI-learn link through which the parameter follows a MIDI controller parameter.
//
// Subclasses give their value text through valueText() and read typed text in parseText();
// toString and fromString convert between those UTF-8 texts and the host's UTF-16.
class NorvaParameter : public vst3::Parameter
{
    VST3_CLASS_ID("NorvaParameter", vst3::Parameter)
public:
    using ParamID = vst3::ParamID;
    using ParamValue = vst3::ParamValue;

    static constexpr int32_t kDefaultFlags = vst3::ParameterInfo::kCanAutomate;

    NorvaParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                   std::string_view units = {}, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                   std::string_view shortTitle = {});
    // An editor template parameter: read-only and hidden, no range record.
    NorvaParameter(std::string_view title, ParamID id, const TemplateParamSpec& spec);
    ~NorvaParameter() override;

    // The MIDI-learn link: follows a change of the MIDI controller parameter of `midiCC`
    // (on any channel).
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;

    void toString(ParamValue valueNormalized, vst3::String128 string) const override;
    bool fromString(const vst3::TChar* string, ParamValue& valueNormalized) const override;
    ParamValue toNormalized(ParamValue plainValue) const override;

    virtual bool isModulatable() const { return modulatable; }
    virtual bool isLockable() const { return lockable; }
    virtual void setLockable(bool value) { lockable = value; }
    virtual bool isLocked() const { return lockable && locked; }
    virtual void setLocked(bool value);
    virtual int32_t getDisplayDigits() const { return displayDigits; }
    virtual void setDisplayDigits(int32_t digits) { displayDigits = digits; }
    virtual void setShowPlusSign(bool value) { showPlusSign = value; }

    // The value text of a normalised value in UTF-8.
    virtual std::string valueText(ParamValue x) const;
    // Reads a typed text (UTF-8) into a normalised value; false leaves x untouched.
    virtual bool parseText(const std::string& text, ParamValue& x) const;

    void resetToDefault();

    const std::optional<ModuleParamSpec>& getSpec() const { return spec; }
    const ReflectiveEnum* getValueNames() const { return valueNames; }
    bool isMidiLearnable() const { return midiLearnable; }
    void setMidiLearnable(bool value) { midiLearnable = value; }
    int16_t getMidiCC() const { return midiCC; }
    void setMidiCC(int16_t controller) { midiCC = controller; }
    bool getNotifiesController() const { return notifiesController; }
    void setNotifiesController(bool value) { notifiesController = value; }

    // The value text of a parameter (its toString) in UTF-8.
    static std::string getParamDisplayString(const vst3::Parameter* param, ParamValue x);
    // ',' read as '.', and "nan" in any letter case read as "0".
    static vst3::String normalizeNumberText(const vst3::TChar* text);
    // 0 for NaN, infinities and values below 0; 1 above 1.
    static double clampNormalized(double x);
    // Empties a container in two passes: every parameter is told kWillDestroy first, so that
    // parameters watching others let go of them, then all are released.
    static void notifyParametersDestroying(vst3::ParameterContainer& container);

    // The MIDI controller number of a MIDI controller parameter id (any channel), else -1.
    static int32_t midiControllerOfParamID(ParamID id);

protected:
    // A parameter without a range record: not lockable, not modulatable, no digit budget.
    explicit NorvaParameter(const vst3::ParameterInfo& parameterInfo);

    // The base text of a value: "On"/"Off" for a switch, else the digit rule.
    std::string numberText(double v) const;
    // The digit rule with this parameter's precision, display digits and plus sign.
    std::string digitText(double v) const;
    // Writes a UTF-8 text into a host string field.
    static void writeText(std::string_view text, vst3::String128 string);

    bool locked = false;
    bool lockable = false;
    bool modulatable = false;
    int32_t displayDigits = 0;
    bool showPlusSign = false;
    std::optional<ModuleParamSpec> spec;
    const ReflectiveEnum* valueNames = nullptr;
    bool midiLearnable = true;
    int16_t midiCC = -1;
    bool notifiesController = false;
};

// A counted link to another parameter whose changes the owner follows as its dependent.
// On the watched parameter's kWillDestroy, or when the link is destroyed, the owner stops
// being its dependent and the reference is released.
class WatchedParameter
{
public:
    WatchedParameter() = default;
    WatchedParameter(const WatchedParameter&) = delete;
    WatchedParameter& operator=(const WatchedParameter&) = delete;
    ~WatchedParameter() { detach(); }

    void attach(vst3::Parameter* param, vst3::IDependent* owner);
    void detach();
    // True when the notice comes from the watched parameter; a kWillDestroy notice detaches.
    bool handles(vst3::FUnknown* changedUnknown, int32_t message);
    // True when the notice is a kChanged of the watched parameter (after handles()).
    bool changedBy(vst3::FUnknown* changedUnknown, int32_t message);

    vst3::Parameter* get() const { return param; }
    explicit operator bool() const { return param != nullptr; }
    double normalized() const { return param ? param->getNormalized() : 0.0; }
    double plain() const { return param ? param->toPlain(param->getNormalized()) : 0.0; }
    double defaultNormalized() const { return param ? param->getInfo().defaultNormalizedValue : 0.0; }

private:
    vst3::Parameter* param = nullptr;
    vst3::IDependent* owner = nullptr;
};
