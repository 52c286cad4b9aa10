<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Application</name>
    <message>
        <source>タイミングコントローラ</source>
        <translation>Timing controller</translation>
    </message>
</context>
<context>
    <name>ConnectionStatus</name>
    <message>
        <source>  KR7usb未接続   </source>
        <translation>  KR7usb not connected   </translation>
    </message>
    <message>
        <source>KR7と接続されていません。</source>
        <translation>Not connected to the KR7.</translation>
    </message>
    <message>
        <source>  KR7usbが取り外されました  </source>
        <translation>  KR7usb was unplugged  </translation>
    </message>
    <message>
        <source>!!上記のポートで確認中!!</source>
        <translation>!!Checking the port above!!</translation>
    </message>
    <message>
        <source>KR7usbを確認しました。[接続中]</source>
        <translation>KR7usb found. [Connected]</translation>
    </message>
    <message>
        <source>KR7usbを再接続しました。出力はOFFです。</source>
        <translation>KR7usb reconnected. Outputs are OFF.</translation>
    </message>
    <message>
        <source>ポートは他のプログラムが使用中</source>
        <translation>Port in use by another program</translation>
    </message>
    <message>
        <source>KR7usbは他のプログラムが使用中</source>
        <translation>KR7usb in use by another program</translation>
    </message>
    <message>
        <source>ポートを開く権限がありません。</source>
        <translation>No permission to open the port.</translation>
    </message>
    <message>
        <source>KR7usbを開く権限がありません。
dialoutグループに追加し再ログイン</source>
        <translation>No permission to open KR7usb.
Join group dialout, log in again</translation>
    </message>
    <message>
        <source>  KR7usbの応答が無い(Closed) </source>
        <translation>  No reply from KR7usb (Closed) </translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>無視(&amp;I)</source>
        <translation>&amp;Ignore</translation>
    </message>
    <message>
        <source>はい(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>いいえ(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>Journal</name>
    <message>
        <source>記録停止中</source>
        <translation>Journal stopped</translation>
    </message>
    <message>
        <source>送信記録（ジャーナル）を %1 に書き込めません: %2
コントローラへの送信はそのまま続きます。</source>
        <translation>The journal of lines sent cannot be written to %1: %2
Sending to the controller goes on.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&#x3000;タイミングコントローラー</source>
        <translation>Timing controller</translation>
    </message>
    <message>
        <source> 出力が [ON] になっています。
 全て [OFF] にして下さい。

[ON]のまま終了する場合は[無視]を押して下さい。
[OK]で戻ります。</source>
        <translation> Outputs are ON.
 Switch all OFF.

To exit with outputs ON, press [Ignore].
[OK] goes back.</translation>
    </message>
    <message>
        <source>

設定を保存せずに終了しますか?</source>
        <translation>

Exit without saving the settings?</translation>
    </message>
    <message>
        <source>サイズは 6 から 24 ポイントの間で指定してください。</source>
        <translation>Give a size from 6 to 24 points.</translation>
    </message>
    <message>
        <source>設定のタイトルの入力</source>
        <translation>Settings title</translation>
    </message>
    <message>
        <source>この設定のタイトルを入力してください。（メモ)</source>
        <translation>Enter a title for these settings (a note).</translation>
    </message>
    <message>
        <source>設定をファイルに保存</source>
        <translation>Save settings to a file</translation>
    </message>
    <message>
        <source>設定ファイル(.CFG) (*.CFG)</source>
        <translation>Settings files (.CFG) (*.CFG)</translation>
    </message>
    <message>
        <source>%1 は既に存在します。
置き換えますか?</source>
        <translation>%1 already exists.
Replace it?</translation>
    </message>
    <message>
        <source>設定値がマイナスです。
修正してください。</source>
        <translation>A value is negative.
Please correct it.</translation>
    </message>
    <message>
        <source>周波数</source>
        <translation>frequency</translation>
    </message>
    <message>
        <source>外部クロック</source>
        <translation>external clock</translation>
    </message>
    <message>
        <source>ディレー</source>
        <translation>delay</translation>
    </message>
    <message>
        <source>ディレーとパルス幅</source>
        <translation>delay and pulse width</translation>
    </message>
    <message>
        <source>パルス幅</source>
        <translation>pulse width</translation>
    </message>
    <message>
        <source>出力</source>
        <translation>outputs</translation>
    </message>
    <message>
        <source>全出力OFF</source>
        <translation>all outputs OFF</translation>
    </message>
    <message>
        <source>PIVモード</source>
        <translation>PIV mode</translation>
    </message>
    <message>
        <source>PIVタイミング</source>
        <translation>PIV timing</translation>
    </message>
    <message>
        <source>設定ファイル</source>
        <translation>settings file</translation>
    </message>
    <message>
        <source>設定を保存</source>
        <translation>settings saved</translation>
    </message>
    <message>
        <source>スクリプト</source>
        <translation>a script</translation>
    </message>
    <message>
        <source>%1が操作: %2</source>
        <translation>By %1: %2</translation>
    </message>
    <message>
        <source>カメラ/内部周波数</source>
        <translation>Camera / internal frequency</translation>
    </message>
    <message>
        <source> レーザー１ ディレー</source>
        <translation> Laser 1 delay</translation>
    </message>
    <message>
        <source> レーザー２ ディレー</source>
        <translation> Laser 2 delay</translation>
    </message>
    <message>
        <source> AUX１ ディレー</source>
        <translation> AUX 1 delay</translation>
    </message>
    <message>
        <source> ＡＵＸ２ ディレー</source>
        <translation> AUX 2 delay</translation>
    </message>
    <message>
        <source>  KR7usb未接続   </source>
        <translation>  KR7usb not connected   </translation>
    </message>
    <message>
        <source>通信履歴/コマンド手動送信</source>
        <translation>History / manual command</translation>
    </message>
    <message>
        <source>通信ポート</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>単位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>レーザー1</source>
        <translation>Laser 1</translation>
    </message>
    <message>
        <source>レーザー2</source>
        <translation>Laser 2</translation>
    </message>
    <message>
        <source>送信コード(履歴)</source>
        <translation>Sent (history)</translation>
    </message>
    <message>
        <source>クリア</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>コマンドセパレータ</source>
        <translation>Separator</translation>
    </message>
    <message>
        <source>コマンドデリミタ</source>
        <translation>Delimiter</translation>
    </message>
    <message>
        <source>＋</source>
        <translation>+</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>[送信]では上記デリミタが末尾に追加されます。</source>
        <translation>[Send] appends the delimiter above.</translation>
    </message>
    <message>
        <source>受信履歴</source>
        <translation>Received (history)</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>ポートを</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>チェック</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>ポートリスト更新</source>
        <translation>Refresh port list</translation>
    </message>
    <message>
        <source>KR7usbを自動検索</source>
        <translation>Find KR7usb</translation>
    </message>
    <message>
        <source>基準</source>
        <translation>Ref</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>登録読み出しまたは新規</source>
        <translation>Open saved settings or new</translation>
    </message>
    <message>
        <source>保存 (新規・上書き)</source>
        <translation>Save (new or overwrite)</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>パルス幅...</source>
        <translation>Pulse widths...</translation>
    </message>
    <message>
        <source>外部クロックの分周とエッジ</source>
        <translation>External clock divider and edge</translation>
    </message>
    <message>
        <source> 1/1 ↑(立ち上がり）</source>
        <translation> 1/1 ↑ (rising)</translation>
    </message>
    <message>
        <source> 1/2 ↑(立ち上がり)</source>
        <translation> 1/2 ↑ (rising)</translation>
    </message>
    <message>
        <source> 1/4 ↑(立ち上がり)</source>
        <translation> 1/4 ↑ (rising)</translation>
    </message>
    <message>
        <source> 1/1 ↓(立ち下り）</source>
        <translation> 1/1 ↓ (falling)</translation>
    </message>
    <message>
        <source> 1/2 ↓(立ち下り）</source>
        <translation> 1/2 ↓ (falling)</translation>
    </message>
    <message>
        <source> 1/4 ↓(立ち下り）</source>
        <translation> 1/4 ↓ (falling)</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>表示の文字フォント変更</source>
        <translation>Change display font</translation>
    </message>
    <message>
        <source>コントローラの再接続</source>
        <translation>Reconnect controller</translation>
    </message>
    <message>
        <source>自動再接続</source>
        <translation>Reconnect automatically</translation>
    </message>
    <message>
        <source>通信ポート設定表示</source>
        <translation>Show port panel</translation>
    </message>
    <message>
        <source>コマンドライン通信表示</source>
        <translation>Show command panel</translation>
    </message>
    <message>
        <source>タイミングチャート</source>
        <translation>Timing chart</translation>
    </message>
    <message>
        <source>スクリプトからの操作を許可</source>
        <translation>Allow scripts to act</translation>
    </message>
</context>
<context>
    <name>PanelModel</name>
    <message>
        <source>送信エラーコード=</source>
        <translation>send error code=</translation>
    </message>
    <message>
        <source>不一致 s:</source>
        <translation>mismatch s:</translation>
    </message>
    <message>
        <source>応答不一致:</source>
        <translation>Echo mismatch:</translation>
    </message>
    <message>
        <source>ポートが開いていない</source>
        <translation>port not open</translation>
    </message>
    <message>
        <source>[スクリプト </source>
        <translation>[script </translation>
    </message>
    <message>
        <source>設定フォルダを作成できません:
%1
(%2)
設定は保存されていません。</source>
        <translation>Cannot make the settings folder:
%1
(%2)
The settings were not saved.</translation>
    </message>
    <message>
        <source>KR7usb 新規ファイル</source>
        <translation>KR7usb new file</translation>
    </message>
    <message>
        <source>設定ファイルのコマンドセパレータまたはデリミタは使えないため、現在のままです:
%1</source>
        <translation>The settings file&apos;s command separator or delimiter cannot be used; the current ones stay:
%1</translation>
    </message>
    <message>
        <source>%1
フォルダが存在しません。</source>
        <translation>%1
The folder does not exist.</translation>
    </message>
    <message>
        <source>%1
このファイルは読み取り専用です。</source>
        <translation>%1
This file is read-only.</translation>
    </message>
</context>
<context>
    <name>PulseWidthDialog</name>
    <message>
        <source>カメラ</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>レーザー１</source>
        <translation>Laser 1</translation>
    </message>
    <message>
        <source>レーザー２</source>
        <translation>Laser 2</translation>
    </message>
    <message>
        <source>ＡＵＸ１</source>
        <translation>AUX 1</translation>
    </message>
    <message>
        <source>ＡＵＸ２</source>
        <translation>AUX 2</translation>
    </message>
    <message>
        <source>&#x3000;パルス幅</source>
        <translation>Pulse widths</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>通常のファイルではありません。</source>
        <translation>Not a regular file.</translation>
    </message>
    <message>
        <source>アクセスする権限がありません。</source>
        <translation>No permission to access it.</translation>
    </message>
    <message>
        <source>読み取り専用のファイルシステムです。</source>
        <translation>The file system is read-only.</translation>
    </message>
    <message>
        <source>ディスクの空き容量が足りません。</source>
        <translation>Not enough free disk space.</translation>
    </message>
    <message>
        <source>同じ名前のフォルダがあります。</source>
        <translation>A folder of that name is in the way.</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます。</source>
        <translation>The file is too large.</translation>
    </message>
    <message>
        <source>フォルダが存在しません。</source>
        <translation>The folder does not exist.</translation>
    </message>
    <message>
        <source>設定ファイルを読み出せません。
</source>
        <translation>Cannot read the settings file.
</translation>
    </message>
    <message>
        <source>設定ファイルを保存できません。
</source>
        <translation>Cannot save the settings file.
</translation>
    </message>
</context>
<context>
    <name>SettingsFileList</name>
    <message>
        <source>呼び出す設定ファイルの選択または[新規]</source>
        <translation>Open a settings file or [New]</translation>
    </message>
    <message>
        <source>保存ファイルの選択または新規ファイル</source>
        <translation>Save to a file or a new file</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File</translation>
    </message>
    <message>
        <source>カメラFrq</source>
        <translation>Camera freq</translation>
    </message>
    <message>
        <source>カメラ</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>タイトル</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>KR7usb 設定ファイルリスト</source>
        <translation>KR7usb settings files</translation>
    </message>
    <message>
        <source>KR7usb&#x3000;設定ファイルリスト</source>
        <translation>KR7usb settings files</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>選択</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>新規</source>
        <translation>New</translation>
    </message>
    <message>
        <source>(読み出しできません)</source>
        <translation>(cannot be read)</translation>
    </message>
    <message>
        <source>%1 を削除しますか?</source>
        <translation>Delete %1?</translation>
    </message>
</context>
<context>
    <name>TimingChart</name>
    <message>
        <source>タイミングチャート</source>
        <translation>Timing chart</translation>
    </message>
    <message>
        <source>ドラッグまたはホイールで拡大、ダブルクリックで全体表示。Shift+ドラッグ、中ボタンのドラッグ、←→キーまたは上の全体図のドラッグで移動、F でレーザー群に、D でΔtに合わせます。右クリックで保存。</source>
        <translation>Drag or turn the wheel to zoom, double-click to show all. Shift+drag, a drag with the middle button, the ← → keys or a drag in the overview above move the view; F fits the laser group, D fits Δt. Right-click to save.</translation>
    </message>
    <message>
        <source>レーザー群に合わせる (F)</source>
        <translation>Fit lasers (F)</translation>
    </message>
    <message>
        <source>Δtに合わせる (D)</source>
        <translation>Fit Δt (D)</translation>
    </message>
    <message>
        <source>全体表示 (0)</source>
        <translation>Show all (0)</translation>
    </message>
    <message>
        <source>カメラ・周期の設定...</source>
        <translation>Camera and periods...</translation>
    </message>
    <message>
        <source>レーザー群 (F)</source>
        <translation>Lasers (F)</translation>
    </message>
    <message>
        <source>全体 (0)</source>
        <translation>All (0)</translation>
    </message>
    <message>
        <source>設定...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <source>レーザー群に合わせる</source>
        <translation>Fit lasers</translation>
    </message>
    <message>
        <source>Δtに合わせる</source>
        <translation>Fit Δt</translation>
    </message>
    <message>
        <source>全体表示</source>
        <translation>Show all</translation>
    </message>
    <message>
        <source>PIVモード外でもPIVの見方で表示</source>
        <translation>PIV view outside PIV mode too</translation>
    </message>
    <message>
        <source>PNG画像として保存...</source>
        <translation>Save as PNG image...</translation>
    </message>
    <message>
        <source>SVG画像として保存...</source>
        <translation>Save as SVG image...</translation>
    </message>
    <message>
        <source>タイミングチャートの保存</source>
        <translation>Save the timing chart</translation>
    </message>
    <message>
        <source>PNG画像 (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>SVG画像 (*.svg)</source>
        <translation>SVG image (*.svg)</translation>
    </message>
    <message>
        <source>%1
に保存できませんでした。</source>
        <translation>Could not save to
%1</translation>
    </message>
    <message>
        <source>タイミングチャートの設定</source>
        <translation>Timing chart settings</translation>
    </message>
    <message>
        <source>カメラのフレームを表示する</source>
        <translation>Show the camera frames</translation>
    </message>
    <message>
        <source>カメラの名前 (任意)</source>
        <translation>camera name (optional)</translation>
    </message>
    <message>
        <source>カメラ (プリセット名)</source>
        <translation>Camera (preset name)</translation>
    </message>
    <message>
        <source>フレーム1の露光時間 [µs]</source>
        <translation>Frame 1 exposure [µs]</translation>
    </message>
    <message>
        <source>フレーム間隔 [µs]</source>
        <translation>Interframe time [µs]</translation>
    </message>
    <message>
        <source>トリガーから露光開始までの遅れ [µs]</source>
        <translation>Trigger to exposure start [µs]</translation>
    </message>
    <message>
        <source>Qスイッチから光までの遅れ [µs]</source>
        <translation>Q-switch to light [µs]</translation>
    </message>
    <message>
        <source>光とフレーム端の余裕 [µs]</source>
        <translation>Light to frame edge margin [µs]</translation>
    </message>
    <message>
        <source>空欄: 0</source>
        <translation>empty: 0</translation>
    </message>
    <message>
        <source>空欄: 1</source>
        <translation>empty: 1</translation>
    </message>
    <message>
        <source>外部クロックの想定周波数 [Hz]</source>
        <translation>Expected external clock [Hz]</translation>
    </message>
    <message>
        <source>空欄: 周期の確認なし</source>
        <translation>empty: no period check</translation>
    </message>
    <message>
        <source>表示する周期の数</source>
        <translation>Periods shown</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>フレーム1の露光時間とフレーム間隔には 0 以上の数値 (µs) を入力してください。</source>
        <translation>Enter numbers of 0 or more (µs) for the frame 1 exposure and the interframe time.</translation>
    </message>
    <message>
        <source>露光開始と光の遅れ、フレーム端の余裕には空欄か 0 以上の数値 (µs) を入力してください。</source>
        <translation>Leave the exposure start, the light delay and the frame edge margin empty or enter numbers of 0 or more (µs).</translation>
    </message>
    <message>
        <source>外部クロックの想定周波数には 0 より大きい数値 (Hz) を入力してください。</source>
        <translation>Enter a number above 0 (Hz) for the expected external clock.</translation>
    </message>
    <message>
        <source>内部トリガー %1%2  1周期 %3</source>
        <translation>Internal trigger %1%2  period %3</translation>
    </message>
    <message>
        <source> (送信 %1)</source>
        <translation> (sent %1)</translation>
    </message>
    <message>
        <source>  (%1周期を表示)</source>
        <translation>  (%1 periods shown)</translation>
    </message>
    <message>
        <source>外部クロック %1 %2 (想定)  1周期 %3</source>
        <translation>External clock %1 %2 (expected)  period %3</translation>
    </message>
    <message>
        <source>外部クロック %1  (表示: 最後のパルスの終わり + 10 %)</source>
        <translation>External clock %1  (shown: last pulse end + 10 %)</translation>
    </message>
    <message>
        <source>内部周波数 %1: 周期がありません  (表示: 最後のパルスの終わり + 10 %)</source>
        <translation>Internal frequency %1: no period  (shown: last pulse end + 10 %)</translation>
    </message>
    <message>
        <source>拡大表示 %1 – %2</source>
        <translation>Zoomed %1 – %2</translation>
    </message>
    <message>
        <source>カメラ %1: 露光 %2, フレーム間隔 %3</source>
        <translation>Camera %1: exposure %2, interframe %3</translation>
    </message>
    <message>
        <source>カメラ: 露光 %1, フレーム間隔 %2</source>
        <translation>Camera: exposure %1, interframe %2</translation>
    </message>
    <message>
        <source>設定: %1</source>
        <translation>Settings: %1</translation>
    </message>
    <message>
        <source>全体</source>
        <translation>Whole</translation>
    </message>
    <message>
        <source>ランプ %1</source>
        <translation>Lamp %1</translation>
    </message>
    <message>
        <source>光%1 %2</source>
        <translation>Light %1 %2</translation>
    </message>
    <message>
        <source>ディレー %1  幅 %2</source>
        <translation>delay %1  width %2</translation>
    </message>
    <message>
        <source>フレーム%1</source>
        <translation>Frame %1</translation>
    </message>
    <message>
        <source>ランプ→光 %1</source>
        <translation>lamp→light %1</translation>
    </message>
    <message>
        <source>警告はありません。</source>
        <translation>No warnings.</translation>
    </message>
    <message>
        <source>…ほか %1 件</source>
        <translation>… %1 more</translation>
    </message>
    <message>
        <source>[全 %1 件] %2</source>
        <translation>[%1 in all] %2</translation>
    </message>
</context>
<context>
    <name>TimingWarnings</name>
    <message>
        <source>カメラ</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>レーザー1</source>
        <translation>Laser 1</translation>
    </message>
    <message>
        <source>レーザー2</source>
        <translation>Laser 2</translation>
    </message>
    <message>
        <source>ディレーがマイナスです</source>
        <translation>negative delay</translation>
    </message>
    <message>
        <source>ディレーが大きすぎます</source>
        <translation>delay too large</translation>
    </message>
    <message>
        <source>ディレー+パルス幅が大きすぎます</source>
        <translation>delay + width too large</translation>
    </message>
    <message>
        <source>設定値が範囲外です</source>
        <translation>value out of range</translation>
    </message>
    <message>
        <source>%1: %2。コントローラに送信できません。</source>
        <translation>%1: %2. It cannot be sent to the controller.</translation>
    </message>
    <message>
        <source>内部周波数が大きすぎます。コントローラに送信できません。</source>
        <translation>The internal frequency is too large. It cannot be sent to the controller.</translation>
    </message>
    <message>
        <source>内部周波数がマイナスです (%1)。</source>
        <translation>The internal frequency is negative (%1).</translation>
    </message>
    <message>
        <source>AUX1がレーザー1より前です (AUX1 − レーザー1 = %1)。</source>
        <translation>AUX1 comes before laser 1 (AUX1 − laser 1 = %1).</translation>
    </message>
    <message>
        <source>AUX1 − レーザー1 が大きすぎます。</source>
        <translation>AUX1 − laser 1 is too large.</translation>
    </message>
    <message>
        <source>AUX2がレーザー2より前です (AUX2 − レーザー2 = %1)。</source>
        <translation>AUX2 comes before laser 2 (AUX2 − laser 2 = %1).</translation>
    </message>
    <message>
        <source>AUX2 − レーザー2 が大きすぎます。</source>
        <translation>AUX2 − laser 2 is too large.</translation>
    </message>
    <message>
        <source>AUX2がAUX1より前です (Δt = %1)。</source>
        <translation>AUX2 comes before AUX1 (Δt = %1).</translation>
    </message>
    <message>
        <source>Δt (AUX2 − AUX1) が大きすぎます。</source>
        <translation>Δt (AUX2 − AUX1) is too large.</translation>
    </message>
    <message>
        <source>AUX1: %1。</source>
        <translation>AUX1: %1.</translation>
    </message>
    <message>
        <source>出力をONにできません。</source>
        <translation> No output can be switched ON.</translation>
    </message>
    <message>
        <source>出力がONなので送信しません。</source>
        <translation> Not sent while an output is ON.</translation>
    </message>
    <message>
        <source>コントローラは最後に送信したタイミングのままです。</source>
        <translation> The controller keeps the timing last sent.</translation>
    </message>
    <message>
        <source>内部トリガーの周波数が 0 Hz です (送信 F %1)。トリガーが出ないので、どのパルスも出ません。</source>
        <translation>The internal trigger frequency is 0 Hz (sent F %1). Without a trigger no pulse comes out.</translation>
    </message>
    <message>
        <source>%1: パルスの終わり (%2) が次のトリガー (周期 %3) 以降です。</source>
        <translation>%1: the pulse ends (%2) at or after the next trigger (period %3).</translation>
    </message>
    <message>
        <source>%1: 出力がONですが、パルス幅が %2 なのでパルスが出ません。</source>
        <translation>%1: the output is ON, but with a pulse width of %2 no pulse comes out.</translation>
    </message>
    <message>
        <source>PIVモード: Δt = %1: 2つの光パルス (AUX1, AUX2) が同時に出ます。</source>
        <translation>PIV mode: Δt = %1: the two light pulses (AUX1, AUX2) come together.</translation>
    </message>
    <message>
        <source>PIVモード: %1の光が%2のランプと同時です (ランプ→光 %3)。</source>
        <translation>PIV mode: the light of %1 comes with the lamp of %2 (lamp→light %3).</translation>
    </message>
    <message>
        <source>%1 + 光の遅れ %3 = %2</source>
        <translation>%1 + light delay %3 = %2</translation>
    </message>
    <message>
        <source>光パルス1 (%1) がフレーム1 (%2 – %3) の外です。画像のペアが撮れません。</source>
        <translation>Light pulse 1 (%1) is outside frame 1 (%2 – %3). The image pair is lost.</translation>
    </message>
    <message>
        <source>光パルス2 (%1) がフレーム2 (%2 から) の外です。画像のペアが撮れません。</source>
        <translation>Light pulse 2 (%1) is outside frame 2 (from %2). The image pair is lost.</translation>
    </message>
    <message>
        <source>光パルス%1 (%2) がフレーム%1の始まり (%3) から %4 しか離れていません (余裕 %5 未満)。</source>
        <translation>Light pulse %1 (%2) is only %4 after the start of frame %1 (%3), less than the margin of %5.</translation>
    </message>
    <message>
        <source>光パルス%1 (%2) がフレーム%1の終わり (%3) まで %4 しかありません (余裕 %5 未満)。</source>
        <translation>Light pulse %1 (%2) is only %4 before the end of frame %1 (%3), less than the margin of %5.</translation>
    </message>
    <message>
        <source> [出力OFF: %1]</source>
        <translation> [output OFF: %1]</translation>
    </message>
</context>
</TS>
