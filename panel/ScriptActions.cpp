// Requests of scripts carried out as the operator's actions on the panel model.
#include "panel/ScriptActions.h"
#include "platform/Paths.h"
#include "platform/Sjis.h"
#include "protocol/LineCheck.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLines.h"
#include "settings/SettingsValues.h"
#include "timing/TimingRules.h"

#include <QFileInfo>
#include <stdexcept>

namespace {

ScriptOutcome Refuse(ScriptRefusal refusal, std::string message) {
    return {refusal, std::move(message)};
}

std::string Quoted(const std::string &text) {
    return "\"" + text + "\"";
}

// Counts the lines the model hands to the session while it lives.
class SentLines {
  public:
    // The slot captures this, so the counter must stay where it was built: that is why copying is
    // deleted. With the model as context and in the same thread, the slot runs inside the emit, so
    // Count is up to date as soon as a model call returns.
    explicit SentLines(PanelModel &model)
        : Connection(QObject::connect(&model, &PanelModel::LineSent, &model,
                                      [this](const std::string &) { ++Count; })) {}
    // The model outlives the counter; a connection left in place would have the next line sent
    // write to a destroyed object.
    ~SentLines() { QObject::disconnect(Connection); }
    SentLines(const SentLines &) = delete;
    SentLines &operator=(const SentLines &) = delete;
    int Count = 0;

  private:
    QMetaObject::Connection Connection;
};

// Enter in an entry: the focus moves on, which runs the entry's exit, then the entry commits.
void PressEnterIn(PanelModel &model, PanelEntry entry) {
    model.LeaveEntry(entry);
    model.CommitEntry(entry);
}

bool IsAbsolute(const QString &file) {
    return file.startsWith('/');
}

// True for a code unit below 0x20, tab and line breaks included, or for 0x7F. An empty text holds
// none and gives false.
bool HoldsControl(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

} // namespace

// Changes nothing and gives the first refusal that applies: readiness, then an open box, then, for
// a request that sends, the connection and the line framing. The functions below call it before
// their first change to the model.
ScriptOutcome ScriptCanAct(const PanelModel &model, bool sends) {
    if (!model.IsReady())
        return Refuse(ScriptRefusal::NotReady, "the panel is still starting (its settings file "
                                               "has not been chosen yet)");
    if (model.ModalBoxOpen())
        return Refuse(ScriptRefusal::ModalBox,
                      "a message box or dialog is open in the panel's window; nothing is done "
                      "behind it: the operator must answer it first");
    // A request that sends nothing stops here, so settings can be saved with no controller
    // connected.
    if (!sends) return {};
    if (!model.Session().IsIdentified())
        return Refuse(ScriptRefusal::NotConnected,
                      "the panel is not connected to the controller (the status under its PIV "
                      "button says why)");
    // Delimiter and separator are the panel's own settings, not part of the request, so they are
    // checked here for every request that sends.
    if (const LineRefusal refusal = CheckDelimiter(model.Delimiter()); refusal != LineRefusal::None)
        return Refuse(ScriptRefusal::Refused,
                      "the panel's delimiter cannot end a line: " + LineRefusalText(refusal));
    if (HoldsLineBreak(model.Separator()))
        return Refuse(ScriptRefusal::Refused, "the panel's separator holds a CR, LF, ETX or NUL "
                                              "byte: its lines would reach the controller cut");
    return {};
}

// The argument is judged before the panel's state: a malformed number is reported as such even
// while the controller is disconnected. Nothing in the model is touched until ScriptCanAct has
// agreed.
ScriptOutcome ScriptSetFrequency(PanelModel &model, const std::string &text, FrequencyMode unit) {
    const std::string what = "frequency " + Quoted(text) + ": ";
    if (unit == FrequencyMode::Ext)
        return Refuse(ScriptRefusal::BadArgument, what + "the unit is Hz or kHz");
    if (!IsPlainNumber(text)) return Refuse(ScriptRefusal::BadArgument, what + PlainNumberForm);
    // Only the mode and the frequency are filled in; the other timing values keep their defaults,
    // so the request is not judged against the panel's current delays.
    TimingValues values;
    values.Mode = unit;
    values.CameraFreqMilliHz = FrequencyCountOfEntry(text, unit);
    if (std::string why = FrequencyRequestRefusal(values); !why.empty())
        return Refuse(ScriptRefusal::Refused, what + why);
    if (ScriptOutcome can = ScriptCanAct(model, true); !can.Done()) return can;

    if (model.Mode() == FrequencyMode::Ext) {
        // The frequency entry is hidden: the unit first, then the number and Enter.
        model.ChooseFrequencyMode(unit);
        model.EditEntry(PanelEntry::Frequency, text);
        PressEnterIn(model, PanelEntry::Frequency);
    } else if (model.Mode() != unit) {
        // The number typed, then the other unit clicked, which leaves the entry first.
        model.EditEntry(PanelEntry::Frequency, text);
        // There is no CommitEntry on this path: the old unit is still chosen here, and it is the
        // unit choice that sends the frequency.
        model.LeaveEntry(PanelEntry::Frequency);
        model.ChooseFrequencyMode(unit);
    } else {
        model.EditEntry(PanelEntry::Frequency, text);
        PressEnterIn(model, PanelEntry::Frequency);
    }
    return {};
}

ScriptOutcome ScriptSetExternalClock(PanelModel &model, int divider, bool fallingEdge) {
    // Maps 1, 2 and 4 to list positions 0, 1 and 2; anything else, such as 3 or 0, becomes -1 and
    // is refused.
    const int dividerIndex = divider == 1 ? 0 : divider == 2 ? 1 : divider == 4 ? 2 : -1;
    if (dividerIndex < 0)
        return Refuse(ScriptRefusal::BadArgument, "external clock divider " +
                                                      std::to_string(divider) +
                                                      ": the divider is 1, 2 or 4");
    if (ScriptOutcome can = ScriptCanAct(model, true); !can.Done()) return can;
    // The dividers on the rising edge, then on the falling one.
    const int index = dividerIndex + (fallingEdge ? 3 : 0);
    // The list index runs from 0 to 5: divider 2 on the falling edge is 1 + 3 = 4, and on the
    // rising edge 1.
    if (model.Mode() == FrequencyMode::Ext) {
        model.ChooseExtClockListItem(index);
    } else {
        // The divider is picked before the mode changes, so that the switch to the external clock
        // already finds the wanted one.
        model.ChooseExtClockMenuItem(index);
        model.ChooseFrequencyMode(FrequencyMode::Ext);
    }
    return {};
}

ScriptOutcome ScriptSetPulse(PanelModel &model, int channel, const std::string &delay,
                             bool delayMsec, const std::string &width, bool widthMsec) {
    // This must come before the channel is used as an index into the delay and width arrays below.
    if (channel < 0 || channel >= ChannelCount)
        return Refuse(ScriptRefusal::BadArgument,
                      "channel " + std::to_string(channel) + ": channels are 0 to 4");
    const std::string what = "channel " + std::to_string(channel) + " delay " + Quoted(delay) +
                             " width " + Quoted(width) + ": ";
    // Both numbers must be readable before either is converted, so a bad width never leaves a new
    // delay behind.
    if (!IsPlainNumber(delay) || !IsPlainNumber(width))
        return Refuse(ScriptRefusal::BadArgument, what + PlainNumberForm);
    TimingValues values;
    const size_t ch = static_cast<size_t>(channel);
    values.ChannelDelay[ch] = DelayCountOfEntry(delay, delayMsec);
    const TimingCount widthCount = WidthCountOfEntry(width, widthMsec);
    // A width entered below zero stays negative though it rounds to 0, as a delay does.
    values.PulsWidth[ch] =
        TimingCount::FromProduct(static_cast<double>(widthCount.Value()), width.starts_with('-'));
    if (std::string why = ChannelRequestRefusal(values, channel); !why.empty())
        return Refuse(ScriptRefusal::Refused, what + why);
    const std::optional<int32_t> storedWidth = StorableWidth(widthCount);
    // The pulse widths dialog shows and reads widths in usec with one decimal.
    const std::string widthText = storedWidth ? FormatWidth(*storedWidth) : std::string();
    // The width has to survive the trip through the dialog's text. If reading widthText back gives
    // another count than the stored one, the panel would hold a different width from the one
    // reported as set, so the request is refused while nothing has changed.
    if (!storedWidth || WidthCountOfEntry(widthText) != *storedWidth)
        return Refuse(ScriptRefusal::Refused, what + "the width cannot be held by the panel");
    // Channel 0, the camera, can still be set in PIV mode, as no PIV entry governs its delay.
    if (model.PivMode() && channel > 0)
        return Refuse(ScriptRefusal::Refused,
                      what + "the panel is in PIV mode, where the delays of laser 1 to AUX 2 "
                             "follow the PIV entries; leave PIV mode in the panel first");
    if (ScriptOutcome can = ScriptCanAct(model, true); !can.Done()) return can;

    const PanelEntry entry = DelayEntryOf(channel);
    // The unit goes first because the number typed next is meant in it. When the unit already
    // fits, no choice is made.
    if (model.DelayInMsec(channel) != delayMsec) model.ChooseDelayUnit(channel, delayMsec);
    model.EditEntry(entry, delay);
    // Counting starts after the unit choice, so a line sent by that choice is not taken for the
    // one that carries the new width.
    const SentLines sent(model);
    if (*storedWidth != model.PulseWidths()[ch]) {
        // The pulse widths dialog: every width as it shows them, this channel's as typed. It
        // sends the channel again while its output is on.
        std::array<std::string, ChannelCount> texts;
        for (size_t i = 0; i < ChannelCount; ++i)
            texts[i] = FormatWidth(model.PulseWidths()[i]);
        texts[ch] = widthText;
        model.ApplyPulseWidthTexts(texts);
    }
    // Reached with a count of 0 when the width was unchanged or the dialog sent nothing, as with
    // the output off. Enter then sends the channel; after a line from the dialog it would only
    // send it a second time.
    if (sent.Count == 0) PressEnterIn(model, entry);
    return {};
}

// The array is the complete wanted state, not a list of changes: a channel given as false is
// switched off if it is on.
ScriptOutcome ScriptSetOutputs(PanelModel &model, const std::array<bool, ChannelCount> &on) {
    if (ScriptOutcome can = ScriptCanAct(model, true); !can.Done()) return can;
    bool switchesOn = false;
    for (int ch = 0; ch < ChannelCount; ++ch)
        switchesOn = switchesOn || (on[static_cast<size_t>(ch)] && !model.OutputOn(ch));
    // The operator sees the entries red; a script is told which and why.
    const auto refused = [&model] {
        // Joins the reasons with "; ". If the model names none, the general wording about a delay
        // stands in, so the message never ends without a reason.
        std::string why;
        for (const SwitchOnRefusal &refusal : model.SwitchOnRefusalsOfEntries())
            why += (why.empty() ? "" : "; ") + SwitchOnRefusalText(refusal);
        return "no output can be switched on while an entry of the panel is refused (shown in "
               "red): " +
               (why.empty() ? std::string("a delay the controller must not get") : why);
    };
    // Asked before the first click, so that outputs are not half switched when an entry stands in
    // the way. A request that only switches off, or repeats the present state, passes even with a
    // refused entry.
    if (switchesOn && model.AnyEntryRefusesOutputs())
        return Refuse(ScriptRefusal::Refused, refused());
    // Off before on: a laser never fires together with one that is to go out.
    for (const bool target : {false, true}) {
        for (int ch = 0; ch < ChannelCount; ++ch) {
            // Picks the channels of this pass and skips those already in the wanted state. From 1
            // 1 0 0 0 to 1 0 1 0 0, the first pass switches channel 1 off, the second switches
            // channel 2 on, and channel 0 is not clicked.
            if (on[static_cast<size_t>(ch)] != target || model.OutputOn(ch) == target) continue;
            // The model decides again at each button, and its first refusal ends the request.
            if (model.SwitchOutput(ch, target) != OutputRefusal::None)
                return Refuse(ScriptRefusal::Refused, refused());
        }
    }
    return {};
}

ScriptOutcome ScriptSwitchAllOutputsOff(PanelModel &model) {
    if (ScriptOutcome can = ScriptCanAct(model, true); !can.Done()) return can;
    model.SwitchAllOutputsOff();
    return {};
}

ScriptOutcome ScriptApplySettingsFile(PanelModel &model, const QString &file) {
    const std::string what = "settings file " + Quoted(file.toStdString()) + ": ";
    // "A.CFG" is looked up in the settings folder and "/data/A.CFG" is taken as it stands, but
    // "sub/A.CFG" is refused, since a relative path could be meant from the script's own working
    // folder.
    if (file.isEmpty() || (file.contains('/') && !IsAbsolute(file)))
        return Refuse(ScriptRefusal::BadArgument,
                      what + "give a file name of the settings folder or an absolute path");
    const QString path = file.contains('/') ? file : SettingsFolder() + file;
    // Canonical paths are compared so that a symbolic link or ".." in the request still counts as
    // the settings folder. Only the file's immediate folder matters: a file in a subfolder is
    // outside.
    const bool inFolder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() ==
                          QFileInfo(SettingsFolder()).canonicalFilePath();
    // Read first, so that a file that cannot be used refuses the request before anything goes.
    try {
        const std::optional<std::string> content = ReadFileBytes(FsPath(path));
        if (!content)
            return Refuse(ScriptRefusal::NoSuchFile,
                          what + "there is no such file (" + path.toStdString() + ")");
        // One known key is enough to pass; this tells a settings file from some other file and
        // does not check its values.
        if (!HoldsAnySettingsKey(SettingsLines::Parse(*content)))
            return Refuse(ScriptRefusal::NoSuchFile,
                          what + "it holds none of the settings keys: no settings file");
    } catch (const SettingsFileError &error) {
        return Refuse(ScriptRefusal::FileFailed, EnglishText(error, path.toStdString()));
    }
    if (ScriptOutcome can = ScriptCanAct(model, true); !can.Done()) return can;

    model.BeginOpeningFile();
    try {
        // The model is given the path, not the content read above, so loading can still fail if
        // the file has changed in between.
        model.LoadSettings(path);
    } catch (const SettingsFileError &error) {
        return Refuse(ScriptRefusal::FileFailed, EnglishText(error, path.toStdString()));
    }
    model.RecountEntries();
    if (!inFolder) model.ForgetSettingsFile();
    // Enter in the frequency entry, or the divider list's item picked again.
    if (model.Mode() == FrequencyMode::Ext)
        model.ChooseExtClockListItem(model.ExtClockIndex());
    else
        PressEnterIn(model, PanelEntry::Frequency);
    return {};
}

ScriptOutcome ScriptSaveSettingsFile(PanelModel &model, const QString &file, const QString &title) {
    const std::string what = "settings file " + Quoted(file.toStdString()) + ": ";
    // Only the last part of the path decides about the extension: "/a.b/run" has no dot in its
    // name and becomes "/a.b/run.CFG".
    const QString name = NamePart(file);
    if (name.isEmpty() || name == "." || name == ".." ||
        (file.contains('/') && !IsAbsolute(file)) || HoldsControl(file))
        return Refuse(ScriptRefusal::BadArgument,
                      what + "give a file name of the settings folder or an absolute path");
    // The save dialog adds the extension to a name typed without one.
    const QString withSuffix = name.contains('.') ? file : file + ".CFG";
    // The title is converted to code page 932 and back; a character the code page lacks does not
    // come back the same, and the title is refused instead of being saved altered.
    if (HoldsControl(title) || FromSjis(ToSjis(title)) != title)
        return Refuse(ScriptRefusal::BadArgument,
                      "title: one line of text that code page 932 can hold");
    // Only an absolute path needs its folder to exist already. For a bare name, failure to make
    // the settings folder is reported by the last handler below.
    if (file.contains('/')) {
        const QFileInfo info(withSuffix);
        if (!QFileInfo(info.absolutePath()).isDir())
            return Refuse(ScriptRefusal::NoSuchFile, what + "the folder " +
                                                         info.absolutePath().toStdString() +
                                                         " does not exist");
        if (info.exists() && !info.isWritable())
            return Refuse(ScriptRefusal::FileFailed, what + "the file is read-only");
    }
    // A save merges the settings into the file at the path: a file that is no settings file (a
    // script's typing error) is not made one.
    const QString target = withSuffix.contains('/') ? withSuffix : SettingsFolder() + withSuffix;
    try {
        const std::optional<std::string> existing = ReadFileBytes(FsPath(target));
        // A missing or empty file may be written to, as there is nothing in it to spoil.
        if (existing && !existing->empty() && !HoldsAnySettingsKey(SettingsLines::Parse(*existing)))
            return Refuse(ScriptRefusal::Refused,
                          what + "the file exists and is no settings file; nothing was saved");
    } catch (const SettingsFileError &error) {
        return Refuse(ScriptRefusal::FileFailed, EnglishText(error, target.toStdString()));
    }
    if (ScriptOutcome can = ScriptCanAct(model, false); !can.Done()) return can;

    model.ForgetSettingsFile();
    // Set before the save so that the file gets the new title.
    model.SetTitleText(title);
    try {
        model.SaveAsFile(withSuffix);
    } catch (const SettingsFileError &error) {
        // The path comes from the error itself, so the message names the file that failed.
        return Refuse(ScriptRefusal::FileFailed, EnglishText(error, error.Path().native()));
    } catch (const std::exception &) {
        return Refuse(ScriptRefusal::FileFailed, "the settings folder " +
                                                     SettingsFolder().toStdString() +
                                                     " cannot be made; nothing was saved");
    }
    // Reached only after a successful save, so the caption does not name a file that was not
    // written.
    model.ShowCaptionFor(NamePart(withSuffix));
    return {};
}
