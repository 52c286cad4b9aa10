/*
 * Maps a ChartWord to its Japanese source text and looks that text up in the installed Qt
 * translators when the word is asked for. ChartWords is the way in: it passes the enumerator to
 * Utf8Of and hands the literal it gets to QCoreApplication::translate, which gives the source text
 * back if no translation is found. The source text is therefore both the fallback and the lookup
 * key, so editing a literal here detaches it from its existing translation. Markers such as %1
 * come back unfilled, and the caller supplies the values.
 */
#include "window/TimingChartTexts.h"

#include <QCoreApplication>

namespace {

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed. QT_TRANSLATE_NOOP does not translate: it yields the literal unchanged and marks it for
// lupdate, which is why the context is repeated beside the text and must equal the one ChartWords
// uses.
const char *Utf8Of(ChartWord word) {
    switch (word) {
    case ChartWord::WindowTitle:
        return QT_TRANSLATE_NOOP("TimingChart", "タイミングチャート");
    case ChartWord::Help:
        // The compiler joins these adjacent literals into one string before the lookup, so the
        // breaks, even inside a word, neither show nor affect the key.
        return QT_TRANSLATE_NOOP(
            "TimingChart",
            "ドラッグまたはホイールで拡大、ダブルクリックで全体表示。Shift+"
            "ドラッグ、中ボタンのド"
            "ラッグ、←→キーまたは上の全体図のドラッグで移動、F でレーザー群に、D でΔtに合わせ"
            "ます。右クリックで保存。");
    case ChartWord::FitLasersButton:
        return QT_TRANSLATE_NOOP("TimingChart", "レーザー群に合わせる (F)");
    case ChartWord::FitDeltaTButton:
        return QT_TRANSLATE_NOOP("TimingChart", "Δtに合わせる (D)");
    case ChartWord::ShowAllButton:
        return QT_TRANSLATE_NOOP("TimingChart", "全体表示 (0)");
    case ChartWord::SettingsButton:
        return QT_TRANSLATE_NOOP("TimingChart", "カメラ・周期の設定...");
    case ChartWord::FitLasersShort:
        return QT_TRANSLATE_NOOP("TimingChart", "レーザー群 (F)");
    case ChartWord::FitDeltaTShort:
        // Without the macro lupdate does not collect this text. It still goes through translate()
        // and comes back as written unless a catalogue holds an entry for it. The other bare
        // literals below behave the same way.
        return "Δt (D)";
    case ChartWord::ShowAllShort:
        return QT_TRANSLATE_NOOP("TimingChart", "全体 (0)");
    case ChartWord::SettingsShort:
        return QT_TRANSLATE_NOOP("TimingChart", "設定...");
    case ChartWord::FitLasersItem:
        return QT_TRANSLATE_NOOP("TimingChart", "レーザー群に合わせる");
    case ChartWord::FitDeltaTItem:
        return QT_TRANSLATE_NOOP("TimingChart", "Δtに合わせる");
    case ChartWord::ShowAllItem:
        return QT_TRANSLATE_NOOP("TimingChart", "全体表示");
    case ChartWord::SettingsItem:
        // Same context and source text as SettingsButton, so both share one catalogue entry and
        // cannot be translated differently.
        return QT_TRANSLATE_NOOP("TimingChart", "カメラ・周期の設定...");
    case ChartWord::PivViewItem:
        return QT_TRANSLATE_NOOP("TimingChart", "PIVモード外でもPIVの見方で表示");
    case ChartWord::SavePngItem:
        return QT_TRANSLATE_NOOP("TimingChart", "PNG画像として保存...");
    case ChartWord::SaveSvgItem:
        return QT_TRANSLATE_NOOP("TimingChart", "SVG画像として保存...");
    case ChartWord::SaveTitle:
        return QT_TRANSLATE_NOOP("TimingChart", "タイミングチャートの保存");
    case ChartWord::PngFilter:
        // Qt file dialogs read the pattern from the parentheses, so a translation may change the
        // words but must keep "(*.png)".
        return QT_TRANSLATE_NOOP("TimingChart", "PNG画像 (*.png)");
    case ChartWord::SvgFilter:
        return QT_TRANSLATE_NOOP("TimingChart", "SVG画像 (*.svg)");
    case ChartWord::SaveFailed:
        return QT_TRANSLATE_NOOP("TimingChart", "%1\nに保存できませんでした。");
    case ChartWord::DialogTitle:
        return QT_TRANSLATE_NOOP("TimingChart", "タイミングチャートの設定");
    case ChartWord::FramesShown:
        return QT_TRANSLATE_NOOP("TimingChart", "カメラのフレームを表示する");
    case ChartWord::CameraNameHint:
        return QT_TRANSLATE_NOOP("TimingChart", "カメラの名前 (任意)");
    case ChartWord::CameraNameField:
        return QT_TRANSLATE_NOOP("TimingChart", "カメラ (プリセット名)");
    case ChartWord::Exposure1Field:
        return QT_TRANSLATE_NOOP("TimingChart", "フレーム1の露光時間 [µs]");
    case ChartWord::InterframeField:
        return QT_TRANSLATE_NOOP("TimingChart", "フレーム間隔 [µs]");
    case ChartWord::ExposureStartField:
        return QT_TRANSLATE_NOOP("TimingChart", "トリガーから露光開始までの遅れ [µs]");
    case ChartWord::LightDelayField:
        return QT_TRANSLATE_NOOP("TimingChart", "Qスイッチから光までの遅れ [µs]");
    case ChartWord::FrameMarginField:
        return QT_TRANSLATE_NOOP("TimingChart", "光とフレーム端の余裕 [µs]");
    case ChartWord::UnsetHint:
        // The number is part of the text and not filled in, so it has to be kept in step with the
        // value a blank field stands for; the same goes for FrameMarginHint.
        return QT_TRANSLATE_NOOP("TimingChart", "空欄: 0");
    case ChartWord::FrameMarginHint:
        return QT_TRANSLATE_NOOP("TimingChart", "空欄: 1");
    case ChartWord::ExtClockField:
        return QT_TRANSLATE_NOOP("TimingChart", "外部クロックの想定周波数 [Hz]");
    case ChartWord::ExtClockHint:
        return QT_TRANSLATE_NOOP("TimingChart", "空欄: 周期の確認なし");
    case ChartWord::PeriodsField:
        return QT_TRANSLATE_NOOP("TimingChart", "表示する周期の数");
    case ChartWord::Ok:
        return "OK";
    case ChartWord::Cancel:
        return QT_TRANSLATE_NOOP("TimingChart", "キャンセル");
    case ChartWord::FramesProblem:
        return QT_TRANSLATE_NOOP(
            "TimingChart",
            "フレーム1の露光時間とフレーム間隔には 0 以上の数値 (µs) を入力してください。");
    case ChartWord::DelaysProblem:
        return QT_TRANSLATE_NOOP(
            "TimingChart",
            "露光開始と光の遅れ、フレーム端の余裕には空欄か 0 以上の数値 (µs) を入力してくださ"
            "い。");
    case ChartWord::ExtClockProblem:
        return QT_TRANSLATE_NOOP(
            "TimingChart",
            "外部クロックの想定周波数には 0 より大きい数値 (Hz) を入力してください。");
    case ChartWord::InternalTrigger:
        // %1 and %2 touch, so text put in %2 must bring its own leading space, as SentFrequency's
        // does. With "10 Hz", " (送信 9.99 Hz)" and "100 ms" this reads "内部トリガー 10 Hz (送信 9.99 Hz)
        // 1周期 100 ms".
        return QT_TRANSLATE_NOOP("TimingChart", "内部トリガー %1%2  1周期 %3");
    case ChartWord::SentFrequency:
        return QT_TRANSLATE_NOOP("TimingChart", " (送信 %1)");
    case ChartWord::PeriodsShown:
        return QT_TRANSLATE_NOOP("TimingChart", "  (%1周期を表示)");
    case ChartWord::ExternalRate:
        return QT_TRANSLATE_NOOP("TimingChart", "外部クロック %1 %2 (想定)  1周期 %3");
    case ChartWord::ExternalNoRate:
        // QString::arg replaces only a percent sign followed by a digit (or by L and a digit), so
        // the one in "10 %" stays as it is. A translation must not put a digit right after it.
        return QT_TRANSLATE_NOOP("TimingChart",
                                 "外部クロック %1  (表示: 最後のパルスの終わり + 10 %)");
    case ChartWord::NoPeriod:
        return QT_TRANSLATE_NOOP(
            "TimingChart", "内部周波数 %1: 周期がありません  (表示: 最後のパルスの終わり + 10 %)");
    case ChartWord::ZoomRange:
        return QT_TRANSLATE_NOOP("TimingChart", "拡大表示 %1 – %2");
    case ChartWord::NamedCamera:
        // A name that itself contains "%2" would be filled in by the next call in a chain of arg()
        // calls; the overload taking several strings at once replaces the markers in a single
        // pass.
        return QT_TRANSLATE_NOOP("TimingChart", "カメラ %1: 露光 %2, フレーム間隔 %3");
    case ChartWord::Camera:
        return QT_TRANSLATE_NOOP("TimingChart", "カメラ: 露光 %1, フレーム間隔 %2");
    case ChartWord::Settings:
        return QT_TRANSLATE_NOOP("TimingChart", "設定: %1");
    case ChartWord::Overview:
        return QT_TRANSLATE_NOOP("TimingChart", "全体");
    case ChartWord::AxisUnit:
        return "[%1]";
    case ChartWord::On:
        return "ON";
    case ChartWord::Off:
        return "OFF";
    case ChartWord::LampState:
        return QT_TRANSLATE_NOOP("TimingChart", "ランプ %1");
    case ChartWord::LightState:
        return QT_TRANSLATE_NOOP("TimingChart", "光%1 %2");
    case ChartWord::PulseLabel:
        return QT_TRANSLATE_NOOP("TimingChart", "ディレー %1  幅 %2");
    case ChartWord::PulseLabelShort:
        return "%1 / %2";
    case ChartWord::OffViewLeft:
        return "◀ %1";
    case ChartWord::OffViewRight:
        return "%1 ▶";
    case ChartWord::FrameName:
        return QT_TRANSLATE_NOOP("TimingChart", "フレーム%1");
    case ChartWord::FrameNameShort:
        return "F%1";
    case ChartWord::DeltaTLabel:
        return "Δt = %1";
    case ChartWord::LampLabel:
        return QT_TRANSLATE_NOOP("TimingChart", "ランプ→光 %1");
    case ChartWord::NoFindings:
        return QT_TRANSLATE_NOOP("TimingChart", "警告はありません。");
    case ChartWord::MoreFindings:
        // Counts what is left out: with 5 findings of which 2 are listed, %1 is 3. FirstOfFindings
        // gives the total instead, 5.
        return QT_TRANSLATE_NOOP("TimingChart", "…ほか %1 件");
    case ChartWord::FirstOfFindings:
        return QT_TRANSLATE_NOOP("TimingChart", "[全 %1 件] %2");
    }
    // Reached only by a value that matches no case. As the switch has no default, compilers can
    // warn when a new enumerator is left out.
    return "";
}

} // namespace

QString ChartWords(ChartWord word) {
    return QCoreApplication::translate("TimingChart", Utf8Of(word));
}
