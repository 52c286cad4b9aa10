#include "window/TimingChartTexts.h"

namespace {

const char *Utf8Of(ChartWord word) {
    switch (word) {
    case ChartWord::WindowTitle:
        return "タイミングチャート";
    case ChartWord::Help:
        return "ドラッグまたはホイールで拡大、ダブルクリックで全体表示。Shift+"
               "ドラッグ、中ボタンのド"
               "ラッグ、←→キーまたは上の全体図のドラッグで移動、F でレーザー群に、D でΔtに合わせ"
               "ます。右クリックで保存。";
    case ChartWord::FitLasersButton:
        return "レーザー群に合わせる (F)";
    case ChartWord::FitDeltaTButton:
        return "Δtに合わせる (D)";
    case ChartWord::ShowAllButton:
        return "全体表示 (0)";
    case ChartWord::SettingsButton:
        return "カメラ・周期の設定...";
    case ChartWord::FitLasersShort:
        return "レーザー群 (F)";
    case ChartWord::FitDeltaTShort:
        return "Δt (D)";
    case ChartWord::ShowAllShort:
        return "全体 (0)";
    case ChartWord::SettingsShort:
        return "設定...";
    case ChartWord::FitLasersItem:
        return "レーザー群に合わせる";
    case ChartWord::FitDeltaTItem:
        return "Δtに合わせる";
    case ChartWord::ShowAllItem:
        return "全体表示";
    case ChartWord::SettingsItem:
        return "カメラ・周期の設定...";
    case ChartWord::PivViewItem:
        return "PIVモード外でもPIVの見方で表示";
    case ChartWord::SavePngItem:
        return "PNG画像として保存...";
    case ChartWord::SaveSvgItem:
        return "SVG画像として保存...";
    case ChartWord::SaveTitle:
        return "タイミングチャートの保存";
    case ChartWord::PngFilter:
        return "PNG画像 (*.png)";
    case ChartWord::SvgFilter:
        return "SVG画像 (*.svg)";
    case ChartWord::SaveFailed:
        return "%1\nに保存できませんでした。";
    case ChartWord::DialogTitle:
        return "タイミングチャートの設定";
    case ChartWord::FramesShown:
        return "カメラのフレームを表示する";
    case ChartWord::CameraNameHint:
        return "カメラの名前 (任意)";
    case ChartWord::CameraNameField:
        return "カメラ (プリセット名)";
    case ChartWord::Exposure1Field:
        return "フレーム1の露光時間 [µs]";
    case ChartWord::InterframeField:
        return "フレーム間隔 [µs]";
    case ChartWord::ExposureStartField:
        return "トリガーから露光開始までの遅れ [µs]";
    case ChartWord::LightDelayField:
        return "Qスイッチから光までの遅れ [µs]";
    case ChartWord::FrameMarginField:
        return "光とフレーム端の余裕 [µs]";
    case ChartWord::UnsetHint:
        return "空欄: 0";
    case ChartWord::FrameMarginHint:
        return "空欄: 1";
    case ChartWord::ExtClockField:
        return "外部クロックの想定周波数 [Hz]";
    case ChartWord::ExtClockHint:
        return "空欄: 周期の確認なし";
    case ChartWord::PeriodsField:
        return "表示する周期の数";
    case ChartWord::Ok:
        return "OK";
    case ChartWord::Cancel:
        return "キャンセル";
    case ChartWord::FramesProblem:
        return "フレーム1の露光時間とフレーム間隔には 0 以上の数値 (µs) を入力してください。";
    case ChartWord::DelaysProblem:
        return "露光開始と光の遅れ、フレーム端の余裕には空欄か 0 以上の数値 (µs) を入力してくださ"
               "い。";
    case ChartWord::ExtClockProblem:
        return "外部クロックの想定周波数には 0 より大きい数値 (Hz) を入力してください。";
    case ChartWord::InternalTrigger:
        return "内部トリガー %1%2  1周期 %3";
    case ChartWord::SentFrequency:
        return " (送信 %1)";
    case ChartWord::PeriodsShown:
        return "  (%1周期を表示)";
    case ChartWord::ExternalRate:
        return "外部クロック %1 %2 (想定)  1周期 %3";
    case ChartWord::ExternalNoRate:
        return "外部クロック %1  (表示: 最後のパルスの終わり + 10 %)";
    case ChartWord::NoPeriod:
        return "内部周波数 %1: 周期がありません  (表示: 最後のパルスの終わり + 10 %)";
    case ChartWord::ZoomRange:
        return "拡大表示 %1 – %2";
    case ChartWord::NamedCamera:
        return "カメラ %1: 露光 %2, フレーム間隔 %3";
    case ChartWord::Camera:
        return "カメラ: 露光 %1, フレーム間隔 %2";
    case ChartWord::Settings:
        return "設定: %1";
    case ChartWord::Overview:
        return "全体";
    case ChartWord::AxisUnit:
        return "[%1]";
    case ChartWord::On:
        return "ON";
    case ChartWord::Off:
        return "OFF";
    case ChartWord::LampState:
        return "ランプ %1";
    case ChartWord::LightState:
        return "光%1 %2";
    case ChartWord::PulseLabel:
        return "ディレー %1  幅 %2";
    case ChartWord::PulseLabelShort:
        return "%1 / %2";
    case ChartWord::OffViewLeft:
        return "◀ %1";
    case ChartWord::OffViewRight:
        return "%1 ▶";
    case ChartWord::FrameName:
        return "フレーム%1";
    case ChartWord::FrameNameShort:
        return "F%1";
    case ChartWord::DeltaTLabel:
        return "Δt = %1";
    case ChartWord::LampLabel:
        return "ランプ→光 %1";
    case ChartWord::NoFindings:
        return "警告はありません。";
    case ChartWord::MoreFindings:
        return "…ほか %1 件";
    case ChartWord::FirstOfFindings:
        return "[全 %1 件] %2";
    }
    return "";
}

} // namespace

QString ChartWords(ChartWord word) {
    return QString::fromUtf8(Utf8Of(word));
}
