<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>viruraz::FiguresPanel</name>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>St: not periodic yet: too few steps to smooth the lift</source>
        <translation>St: まだ周期的ではない（揚力を平滑化するにはステップが足りない）</translation>
    </message>
    <message>
        <source>St: not periodic yet: the smoothed lift stays within ±%1</source>
        <translation>St: まだ周期的ではない（平滑化した揚力が ±%1 の内にとどまっている）</translation>
    </message>
    <message>
        <source>St: not periodic yet: %1 whole lift cycles since the onset, %2 needed</source>
        <translation>St: まだ周期的ではない（揺れ始めてからの揚力の周期は %1 回、%2 回必要）</translation>
    </message>
    <message>
        <source>St: not periodic yet: only the last %1 lift cycles agree within %2 % in period and amplitude, %3 needed</source>
        <translation>St: まだ周期的ではない（周期と振幅が %2 % 以内でそろうのは最後の %1 周期だけ、%3 周期必要）</translation>
    </message>
    <message>
        <source>whole run</source>
        <translation>計算の全体</translation>
    </message>
    <message>
        <source>last %1 time units</source>
        <translation>最後の時間 %1</translation>
    </message>
    <message>
        <source>Plot</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Chart</source>
        <translation>グラフ</translation>
    </message>
    <message>
        <source>No step computed yet.</source>
        <translation>まだ計算したステップがありません。</translation>
    </message>
    <message>
        <source>t = %1 (%2 steps)</source>
        <translation>t = %1（%2 ステップ）</translation>
    </message>
    <message>
        <source>Cd = %1    Cl = %2</source>
        <translation>Cd = %1    Cl = %2</translation>
    </message>
    <message>
        <source>St = %1 over %2 cycles (t %3–%4)</source>
        <translation>St = %1（%2 周期、t %3–%4）</translation>
    </message>
    <message>
        <source>mean Cd = %1 ± %2</source>
        <translation>平均 Cd = %1 ± %2</translation>
    </message>
    <message>
        <source>Cl amplitude = ± %1</source>
        <translation>Cl の振幅 = ± %1</translation>
    </message>
    <message>
        <source>steady over t %1–%2</source>
        <translation>定常（t %1–%2）</translation>
    </message>
    <message>
        <source>nearly steady over t %1–%2</source>
        <translation>ほぼ定常（t %1–%2）</translation>
    </message>
    <message>
        <source>mean Cd = %1</source>
        <translation>平均 Cd = %1</translation>
    </message>
    <message>
        <source>separation = %1 / %2 (upper / lower, from the rear)</source>
        <translation>はく離角 = %1 / %2（上側 / 下側、後方よどみ点から）</translation>
    </message>
    <message>
        <source>bubble length L/D = %1</source>
        <translation>循環領域の長さ L/D = %1</translation>
    </message>
    <message>
        <source>beyond the grid</source>
        <translation>格子の外まで</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>Steps computed between two pictures; auto: as many as fit in 1/30 s. With 1 every step is drawn as it is computed.</source>
        <translation>一つの絵から次の絵までに計算するステップ数。自動: 1/30 秒に収まるだけ。1 ならステップごとに計算したとおりに描きます。</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>Pause or resume the run (space bar)</source>
        <translation>計算の一時停止と再開（スペースキー）</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>1 ステップ</translation>
    </message>
    <message>
        <source>One step, the run paused (right arrow)</source>
        <translation>一時停止して 1 ステップだけ計算（右矢印キー）</translation>
    </message>
    <message>
        <source>Steps/frame</source>
        <translation>ステップ/コマ</translation>
    </message>
    <message>
        <source>The Reynolds number of the next steps (Enter applies it)</source>
        <translation>次のステップからのレイノルズ数（改行キーで反映）</translation>
    </message>
    <message>
        <source>The run stops once the step count passes it</source>
        <translation>ステップ数がこれを超えると計算は止まります</translation>
    </message>
    <message>
        <source>Step limit</source>
        <translation>ステップ上限</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Re changed to %1 at t = %2</source>
        <translation>t = %2 で Re を %1 に変更</translation>
    </message>
    <message>
        <source>The figures begin again within %1 steps.</source>
        <translation>数値は %1 ステップ以内に取り直します。</translation>
    </message>
    <message>
        <source>Figures since t = %1 (%2)</source>
        <translation>t = %1 からの数値（%2）</translation>
    </message>
    <message>
        <source>Re changed</source>
        <translation>Re の変更</translation>
    </message>
    <message>
        <source>The flow under the cursor. A click on the picture pins a probe there; the wheel zooms, a drag moves the picture, a double-click or Home puts it back.</source>
        <translation>カーソルの下の流れ。 図をクリックするとそこにプローブを置きます。 ホイールで拡大縮小、 ドラッグで移動、 ダブルクリックかホームキーで元に戻します。</translation>
    </message>
    <message>
        <source>Clear probes</source>
        <translation>プローブを消去</translation>
    </message>
    <message>
        <source>v at probe %1</source>
        <translation>プローブ %1 の v</translation>
    </message>
</context>
<context>
    <name>viruraz::frmMain</name>
    <message>
        <source>The growth ratio (the field below the time)</source>
        <translation>格子間隔の拡大率（時刻の下の欄）</translation>
    </message>
    <message>
        <source>%1 must be a whole number from %2 to %3 (it is &quot;%4&quot;).</source>
        <translation>%1 は %2 から %3 までの整数にしてください（「%4」になっています）。</translation>
    </message>
    <message>
        <source>%1 must be a finite number greater than 0 (it is &quot;%2&quot;).</source>
        <translation>%1 は 0 より大きい有限の数にしてください（「%2」になっています）。</translation>
    </message>
    <message>
        <source>%1 must be a finite number from 1e-300 up (it is &quot;%2&quot;).</source>
        <translation>%1 は 1e-300 以上の有限の数にしてください（「%2」になっています）。</translation>
    </message>
    <message>
        <source>%1 %2 gives no grid of %3 rings: each ring must lie beyond the one before and the outer one within a radius of 1e+100.</source>
        <translation>%1 が %2 では %3 本の輪の格子ができません。どの輪も一つ内側の輪より外に、最も外側の輪は半径 1e+100 以内になければなりません。</translation>
    </message>
    <message>
        <source>%1 %2 narrows each ring spacing outward, so the %3 rings end %4 diameters from the wall: it must be 1 or more (%5 puts the outer ring about %6 diameters from the centre).</source>
        <translation>%1 が %2 では輪の間隔が外ほど狭まり、%3 本の輪は壁から直径の %4 倍の所で終わります。1 以上にしてください（%5 なら最も外側の輪は中心から直径の約 %6 倍です）。</translation>
    </message>
    <message>
        <source>%1 %2 puts the outer of %3 rings %4 diameters from the centre, beyond the %5 a run accepts (%6 puts it about %7 diameters out).</source>
        <translation>%1 が %2 では %3 本の輪の最も外側が中心から直径の %4 倍になり、計算が受け付ける %5 倍を超えます（%6 なら直径の約 %7 倍です）。</translation>
    </message>
    <message>
        <source>The result file could not be read:</source>
        <translation>結果ファイルを読めませんでした:</translation>
    </message>
    <message>
        <source>The result file could not be written:</source>
        <translation>結果ファイルを書けませんでした:</translation>
    </message>
    <message>
        <source>%1 steps/s, %2 frames/s</source>
        <translation>毎秒 %1 ステップ、%2 コマ</translation>
    </message>
    <message>
        <source>running: one step a tick</source>
        <translation>計算中: 1 刻みに 1 ステップ</translation>
    </message>
    <message>
        <source>running</source>
        <translation>計算中</translation>
    </message>
    <message>
        <source>running: %1</source>
        <translation>計算中: %1</translation>
    </message>
    <message>
        <source>step limit reached at t = %1: raise it to go on</source>
        <translation>t = %1 でステップ上限に達しました。続けるには上限を上げてください</translation>
    </message>
    <message>
        <source>stopped by overflow at t = %1</source>
        <translation>t = %1 でオーバーフローにより停止</translation>
    </message>
    <message>
        <source>paused at t = %1</source>
        <translation>t = %1 で一時停止中</translation>
    </message>
    <message>
        <source>Record a film</source>
        <translation>録画</translation>
    </message>
    <message>
        <source>%1 cannot be recorded: the name of a film must end in .mp4, .webm or .gif, which say its kind (MP4, WebM or GIF).</source>
        <translation>%1 には録画できません。 動画の名前は、その種類を表す .mp4、.webm、.gif のどれかで終わる必要があります（MP4、WebM、GIF）。</translation>
    </message>
    <message>
        <source>The film could not be recorded:</source>
        <translation>録画を始められませんでした:</translation>
    </message>
    <message>
        <source>Recording %1</source>
        <translation>%1 に録画中</translation>
    </message>
    <message>
        <source>The film could not be written, and the recording stopped:</source>
        <translation>動画を書けなかったため、録画を止めました:</translation>
    </message>
    <message>
        <source>Nothing was recorded into %1: the drawing area was not redrawn while recording, so no film is written.</source>
        <translation>%1 には何も録画されませんでした。 録画中に描画領域が描き直されなかったので、動画は書かれません。</translation>
    </message>
    <message>
        <source>Film %1: %2 frames, %3 s</source>
        <translation>動画 %1: %2 フレーム、%3 秒</translation>
    </message>
    <message>
        <source>%1 redraws were left out of the film %2: the encoder could not keep up.</source>
        <translation>動画 %2 から %1 回の描き直しが抜けました。 エンコーダーが追いつけませんでした。</translation>
    </message>
    <message>
        <source>Save the picture</source>
        <translation>画像を保存</translation>
    </message>
    <message>
        <source>Save the history</source>
        <translation>履歴を保存</translation>
    </message>
    <message>
        <source>PNG pictures (*.png)</source>
        <translation>PNG 画像 (*.png)</translation>
    </message>
    <message>
        <source>CSV tables (*.csv)</source>
        <translation>CSV 表 (*.csv)</translation>
    </message>
    <message>
        <source>Width in pixels (%1: as the drawing area shows it)</source>
        <translation>幅 (ピクセル、 %1 は描画領域のまま)</translation>
    </message>
    <message>
        <source>inside the cylinder</source>
        <translation>円柱の内側</translation>
    </message>
    <message>
        <source>beyond the grid</source>
        <translation>格子の外</translation>
    </message>
    <message>
        <source>The picture could not be saved:</source>
        <translation>画像を保存できませんでした:</translation>
    </message>
    <message>
        <source>The history could not be saved:</source>
        <translation>履歴を保存できませんでした:</translation>
    </message>
    <message>
        <source>The history holds the last %1 steps; the first %2 are not kept.</source>
        <translation>履歴は最後の %1 ステップです。 最初の %2 ステップは残っていません。</translation>
    </message>
</context>
</TS>
