// The pages' value tooltips (a control's value while it is edited, and the range a mod slot's
// amount covers) and hover help (title, value, assigned modulators and the description's help).
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Core/Prefs.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/Modulation/ModSlotSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Views/MyCToolTip.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Parameter ids from here upwards get no value tooltip from showTooltip.
constexpr vst3::ParamID kFirstUIParamID = 400000000;
// Slot n keeps its amount at 6000000 + 1000 * n, so slot 3 has 6003000.
constexpr vst3::ParamID kFirstSlotAmountID = 6000000;
constexpr vst3::ParamID kArpActiveClipID = 112000015;
// Clip c keeps its copy of the parameter with copy index i at 113000000 + 1000 * c + i: clip 2 and
// index 5 give 113002005.
constexpr vst3::ParamID kFirstArpClipParamID = 113000000;
constexpr int32_t kNumArpClips = 12;
constexpr int32_t kLastArpClipIndex = 40;

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The length is passed without a terminating zero. An empty text removes the attribute, so no
// empty one is left on the view.
void setTextAttribute(CView* view, CViewAttributeID id, const std::string& text)
{
    if (text.empty())
        view->removeAttribute(id);
    else
        view->setAttribute(id, static_cast<uint32_t>(text.size()), text.data());
}

std::string titleOf(vst3::Parameter* parameter)
{
    return parameter ? vst3::utf16ToUtf8(parameter->getInfo().title, 128) : std::string();
}

std::string unitsOf(vst3::Parameter* parameter)
{
    return parameter ? vst3::utf16ToUtf8(parameter->getInfo().units, 128) : std::string();
}

bool showValueTips()
{
    return Prefs::instance().getBool(Prefs::Bool::ShowValueTips);
}

}  // namespace

// Answers false, without touching the tooltip, for ids in the UI range and while the preference is
// off.
bool NorvaSubController::showTooltip(CControl* control)
{
    const vst3::ParamID id = getParamIdForTag(getTagForControl(control));
    if (id >= kFirstUIParamID || !showValueTips())
        return false;
    showParamTooltip(id, control);
    return true;
}

// Puts the page's single tooltip beside the control. The view is made at the first need and used
// again for later controls.
void NorvaSubController::showParamTooltip(vst3::ParamID id, CControl* control)
{
    CFrame* frame = control->getFrame();
    if (!showValueTips() || !frame)
        return;
    if (!tooltip_) {
        CBitmap* background = getDescription() ? getDescription()->getBitmap("overlay_tooltip") : nullptr;
        auto* tooltip = new MyCToolTip(CRect(), this, background);
        tooltip->setFont(getTooltipFont(12., 2));
        tooltip->setWantsFocus(false);
        tooltip->setMouseEnabled(false);
        // registerView fills tooltip_ and clears it when the view is deleted, so the null test
        // above then leads to a new tooltip instead of a dangling pointer.
        registerView(tooltip, tooltip_);
    }
    // Has to be set before showModulationRangeText, which takes its parameter from here and not
    // from the control.
    tooltipParamId_ = id;
    if (!tooltip_->isAttached())
        frame->addView(tooltip_);
    // The control's rectangle is moved by the distance its corner travels on conversion, and its
    // size stays. If (10, 20) becomes (110, 70), the rectangle is offset by (100, 50).
    CPoint origin = control->getViewSize().getTopLeft();
    const CPoint before = origin;
    control->localToFrame(origin);
    CRect anchor = control->getViewSize();
    anchor.offset(origin.x - before.x, origin.y - before.y);
    tooltip_->setAnchorRect(anchor);
    showModulationRangeText();
    // Each call starts the countdown afresh, so continued editing keeps renewing the tooltip's
    // time.
    tooltipCountdown_ = kTooltipTicks;
}

// Writes two lines for the amount of a slot with a usable target, and one "title : value" line
// otherwise. It needs only tooltipParamId_, so the text can be renewed without the control.
void NorvaSubController::showModulationRangeText()
{
    if (!tooltip_)
        return;
    const vst3::ParamID id = tooltipParamId_;
    vst3::Parameter* parameter = controller_->getParameterObject(id);
    // A missing parameter is read as 0 with no units. The joining space stays even when the units
    // are empty.
    const auto valueText = [this](vst3::ParamID of, vst3::Parameter* p) {
        return getParamStringByValueUtf8(of, p ? p->getNormalized() : 0.0, controller_) + " " + unitsOf(p);
    };
    // Only whole multiples of 1000 above the first id are amounts: 6002000 belongs to slot 2,
    // while 6002001 is another parameter of that slot. The lower bound comes first because the
    // subtraction is unsigned.
    const bool isAmount = id >= kFirstSlotAmountID && id < kFirstSlotAmountID + 1000u * kNumModSlots &&
                          (id - kFirstSlotAmountID) % 1000u == 0;
    if (isAmount && parameter) {
        const auto slot = static_cast<int32_t>((id - kFirstSlotAmountID) / 1000u);
        const vst3::ParamID target = controller_->getModSlotDestinationID(slot);
        vst3::Parameter* targetParameter =
            target == kNoParamID ? nullptr : controller_->getParameterObject(target);
        // An arpeggiator parameter with a copy per clip shows its range in the values of the
        // active clip's copy. A copy index of -1 means there is none, and the target itself is
        // shown.
        vst3::ParamID shown = target;
        const int32_t copyIndex = arpParamToArpClipParam(static_cast<int32_t>(target));
        if (copyIndex != -1) {
            vst3::Parameter* activeClip = controller_->getParameterObject(kArpActiveClipID);
            const auto clip =
                activeClip ? static_cast<int32_t>(activeClip->toPlain(activeClip->getNormalized())) : 0;
            // A clip or copy index out of range gives no parameter, which leads to the single
            // value line at the end.
            shown = clip >= 0 && clip < kNumArpClips && copyIndex <= kLastArpClipIndex
                        ? kFirstArpClipParamID + 1000u * static_cast<vst3::ParamID>(clip) +
                              static_cast<vst3::ParamID>(copyIndex)
                        : kNoParamID;
        }
        vst3::Parameter* shownParameter =
            shown == kNoParamID ? nullptr : controller_->getParameterObject(shown);
        if (targetParameter && shownParameter) {
            const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
            const int32_t source = modSlotRouting(shared, slot).main;
            const std::string label = source == 1 ? std::string("Mod") : std::string(modSourceName(source));
            double base = targetParameter->getNormalized();
            // The target acts as an offset around its centre, added to the clip's value. With the
            // target at 0.5 and the clip at 0.3 the base is 0.3; with the target at 0.6 it is 0.5.
            if (shown != target)
                base = 2. * base + shownParameter->getNormalized() - 1.;
            // The amount's plain value counts in hundredths of the normalized range, so 40 gives a
            // width of 0.4.
            double width = parameter->toPlain(parameter->getNormalized()) * 0.01;
            double low = base;
            // A bipolar slot spreads the same width to both sides. From a base of 0.5, an amount
            // of 40 covers 0.3 to 0.7, where a unipolar slot covers 0.5 to 0.9.
            vst3::Parameter* bipolar = controller_->getParameterObject(modSlotParamID(slot, kModSlotBipolar));
            if (bipolar && bipolar->toPlain(bipolar->getNormalized()) != 0.) {
                width *= 0.5;
                low = base - width;
            }
            // Both ends stay within the normalized range: a base of 0.8 and a width of 0.5 end at
            // 1.
            const double high = std::clamp(base + width, 0., 1.);
            low = std::clamp(low, 0., 1.);
            // A negative amount puts high below low, so the ends are sorted before they are
            // printed.
            const std::string range =
                trimmed(getParamStringByValueUtf8(shown, std::min(low, high), controller_)) +
                " \xE2\x86\x92 " +
                trimmed(getParamStringByValueUtf8(shown, std::max(low, high), controller_));
            tooltip_->setTextLines(
                {{label + "\xE2\x86\x92" + titleOf(targetParameter) + " :", valueText(id, parameter)},
                 {"Range :", range}});
            return;
        }
    }
    // Amounts without a target arrive here too. The page can still alter the text in
    // adjustTooltipValueText before it is shown.
    std::string value = valueText(id, parameter);
    adjustTooltipValueText(value, id);
    tooltip_->setTextLines({{titleOf(parameter) + " :", value}});
}

// Gives "Title (value units)". Trimming takes away the space left over when there are no units.
std::string NorvaSubController::getParamHintText(CControl* control)
{
    const int32_t tag = control->getTag();
    return getParamTitle(tag) + " (" + trimmed(getParamValueText(tag) + " " + getParamUnits(tag)) + ")";
}

// Builds the hover text and leaves it in the control's tooltip attribute. False means that nothing
// was written: the control has no tag, is not attached, or its target has no parameter.
bool NorvaSubController::getHoverText(CControl* control)
{
    if (control->getTag() == -1 || !control->isAttached())
        return false;
    // Slots store their destination as a target id, so the control's own id is translated before
    // the comparison below.
    const vst3::ParamID target = getModulationTargetId(getParamIdForTag(control->getTag()));
    if (!controller_->getParameterObject(target))
        return false;
    std::vector<std::string> lines;
    std::string hint = getParamHintText(control);
    if (hint.rfind("kUIParam", 0) != 0)
        lines.push_back(std::move(hint));
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    bool modulated = false;
    // Several slots may drive the same target; the heading is added with the first one found.
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        if (controller_->getModSlotDestinationID(slot) != target)
            continue;
        if (!modulated) {
            lines.emplace_back(22, '_');
            lines.emplace_back("Assigned Modulators:");
            lines.emplace_back(" ");
            modulated = true;
        }
        const ModSlotRouting routing = modSlotRouting(shared, slot);
        const int32_t source = routing.main;
        const int32_t aux = routing.aux;
        // Source 0 and aux 0 stand for no entry and add no line. An aux source is marked with "*",
        // or with "* (inv)" when the slot inverts it.
        if (source != 0)
            lines.emplace_back(modSourceName(source));
        if (aux != 0) {
            vst3::Parameter* inverted =
                controller_->getParameterObject(modSlotParamID(slot, kModSlotAuxInverted));
            const bool isInverted = inverted && inverted->toPlain(inverted->getNormalized()) != 0.;
            lines.push_back(std::string(isInverted ? "* (inv)" : "*") + " " + modSourceName(aux));
        }
    }
    // The help appears only on a control without modulators. Its first line and the breaks after
    // it are dropped, so "Name\n\nText" leaves "Text"; a help of one line is kept whole.
    if (!modulated) {
        std::string help = getViewTextAttribute(control, true);
        const size_t lineBreak = help.find('\n');
        if (lineBreak != std::string::npos) {
            const size_t rest = help.find_first_not_of('\n', lineBreak);
            help = rest == std::string::npos ? std::string() : help.substr(rest);
        }
        if (!help.empty()) {
            if (!lines.empty())
                lines.emplace_back(" ");
            lines.push_back(std::move(help));
        }
    }
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    // With no lines at all this removes the old tooltip, and the method still answers true.
    setTextAttribute(control, kTooltipTextAttribute, text);
    return true;
}

// Stores the finished help in an attribute of its own, because getHoverText later overwrites the
// tooltip attribute.
void NorvaSubController::prepareViewHelpText(CView* view)
{
    const std::string tooltip = getViewTextAttribute(view, false);
    if (tooltip.empty())
        return;
    std::string help = transformHelpText(tooltip);
    // The search is case-sensitive, so each spelling of the placeholder needs its own pass.
    replaceAll(help, "!modifier", "control");
    replaceAll(help, "!Modifier", "Control");
    setTextAttribute(view, kHelpTextAttribute, help);
    if (help != tooltip)
        setTextAttribute(view, kTooltipTextAttribute, help);
}
