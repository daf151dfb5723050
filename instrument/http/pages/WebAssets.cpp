// The style sheet and the panel's script. They are served by the bridge
// itself (labs are often offline) and load nothing from elsewhere.
#include "instrument/http/pages/WebPages.h"

namespace {

// The sheet serves the welcome page and the live panel alike, and its class and id selectors must
// match the markup that WebPages.cpp writes and the classes the script toggles ("refused",
// "held"). Two hooks come from the script at run time: --colour, set on each range button for the
// stripe at its left edge, and aria-checked or aria-pressed, which turn the chosen button dark.
// The raw string ends at the first )CSS" so that sequence cannot appear inside it.
constexpr std::string_view kStyleSheet = R"CSS(:root { color-scheme: light; font-family: system-ui, sans-serif;
  --touch: 2.75rem; --line: #d6d6d0; --ink: #1d1d1d; --dark: #2b3a42; }
*, *::before, *::after { box-sizing: border-box; }
body { margin: 0; background: #f3f3f0; color: var(--ink); }
header { display: flex; flex-wrap: wrap; align-items: center; justify-content: space-between; gap: 0 1rem;
  padding: 0 1rem; background: var(--dark); color: #fff; }
header h1 { font-size: 1.2rem; margin: 0; }
header nav { display: flex; flex-wrap: wrap; }
header a { display: inline-flex; align-items: center; min-height: var(--touch); padding: 0 .6rem; color: #cfe6ff; }
main { max-width: 46rem; margin: 0 auto; padding: 1rem; }
.lead { font-size: 1.05rem; }
code, .error #error { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: .9em; }
table.items { border-collapse: collapse; width: 100%; }
table.items th, table.items td { text-align: left; vertical-align: top; padding: .35rem .5rem;
  border-bottom: 1px solid var(--line); }
table.items th { width: 9rem; }
table.items td { overflow-wrap: anywhere; }
table.items ul { margin: 0; padding-left: 1rem; }
#resources { overflow-x: auto; }
code.resource { overflow-wrap: normal; }
code.resource span { white-space: nowrap; }
details { margin-top: 1rem; }
summary { display: flex; align-items: center; min-height: var(--touch); cursor: pointer; font-weight: bold; }
summary::before { content: "\25B8"; margin-right: .5rem; }
details[open] > summary::before { content: "\25BE"; }
summary::-webkit-details-marker { display: none; }
.commands-box { overflow-x: auto; }
table.commands { border-collapse: collapse; width: 100%; }
table.commands td { padding: .2rem .5rem; vertical-align: top; border-bottom: 1px solid var(--line); }
table.commands code { overflow-wrap: anywhere; }
@media (max-width: 40rem) {
  table.commands tr, table.commands td { display: block; }
  table.commands td { border: 0; padding: 0 .25rem; }
  table.commands td + td { padding: 0 .25rem .45rem 1.25rem; border-bottom: 1px solid var(--line); }
}
a.button, button { display: inline-flex; align-items: center; justify-content: center; min-height: var(--touch);
  font: inherit; padding: .3rem .9rem; border-radius: .3rem; border: 1px solid #8a8a84; background: #fff;
  color: var(--ink); text-decoration: none; cursor: pointer; }
button:disabled { cursor: default; opacity: .55; }
input, select { font: inherit; min-height: var(--touch); padding: .3rem .5rem; border: 1px solid #8a8a84;
  border-radius: .3rem; background: #fff; min-width: 0; }
input[aria-invalid="true"] { border-color: #b00020; outline: 2px solid #b00020; outline-offset: -1px; }
section { background: #fff; border: 1px solid var(--line); border-radius: .4rem; padding: .8rem; margin-bottom: .8rem; }
h2 { font-size: 1rem; margin: 0 0 .5rem; }

/* The live panel: one column on a phone, a front panel on a wide screen. */
.display { position: relative; display: flex; align-items: center; min-height: 5.5rem; padding-top: 1.3rem;
  background: #12201a; border-color: #12201a; }
.readout { font-size: clamp(2.4rem, 10vw, 3rem); font-weight: bold; line-height: 1.1; color: #4be38a;
  font-variant-numeric: tabular-nums; overflow-wrap: anywhere; }
.connection { position: absolute; top: .4rem; right: .7rem; font-size: .85rem; color: #b9d3c4; }
.ranges { display: grid; grid-template-columns: repeat(2, 1fr); gap: .4rem; }
.ranges button { position: relative; padding-left: 1.4rem; line-height: 1.2; }
.ranges button::before { content: ""; position: absolute; left: .45rem; top: .45rem; bottom: .45rem; width: .4rem;
  border-radius: .2rem; background: var(--colour, #ccc); }
.ranges button[aria-checked="true"] { background: var(--dark); color: #fff; border-color: var(--dark); }
.tune { display: flex; flex-wrap: wrap; align-items: center; justify-content: center; gap: 1rem; }
.knob { width: 11rem; height: 11rem; flex: none; touch-action: none; cursor: grab; user-select: none; }
.knob .track { fill: none; stroke: #c8c8c0; stroke-width: 4; }
.knob .face { fill: #fff; stroke: #555; stroke-width: 1.5; }
.knob .pointer { stroke: #000; stroke-width: 4; stroke-linecap: round; }
.send { flex: 1 1 14rem; min-width: 0; }
.send label { display: block; margin-bottom: .3rem; }
.send .field { display: flex; gap: .4rem; }
.send input { flex: 1 1 6rem; width: 6rem; }
.hint { display: block; margin-top: .3rem; color: #555; }
.message { margin: .4rem 0 0; overflow-wrap: anywhere; }
.message:empty { display: none; }
.message.refused { color: #b00020; }
.sweep form { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); gap: .5rem .8rem; align-items: end; }
.sweep label { display: flex; flex-direction: column; font-size: .9rem; }
.sweep .actions { display: flex; gap: .5rem; }
.sweep .actions button { flex: 1; }
.sweep progress { width: 100%; grid-column: 1 / -1; }
#sweep-status { grid-column: 1 / -1; }
.error { overflow-wrap: anywhere; }
.note { background: #fff4d6; border: 1px solid #e3c46b; padding: .5rem; border-radius: .3rem; }
.lock { display: flex; flex-wrap: wrap; align-items: center; justify-content: space-between; gap: .5rem; }
.lock button[aria-pressed="true"] { background: var(--dark); color: #fff; border-color: var(--dark); }
.knob.held { cursor: not-allowed; opacity: .55; }
@media (min-width: 60rem) {
  main.panel { max-width: 80rem; display: grid; grid-template-columns: minmax(0, 5fr) minmax(0, 7fr);
    grid-template-areas: "display ranges" "tune sweep" "tune lock" "tune error"; grid-template-rows: auto auto auto 1fr;
    gap: .8rem;
    align-items: start; }
  main.panel > * { margin: 0; }
  main.panel > .note { grid-column: 1 / -1; }
  .display { grid-area: display; }
  .display { align-self: stretch; }
  .readout { font-size: clamp(3rem, 4.6vw, 4.4rem); }
  .ranges { grid-area: ranges; align-self: stretch; grid-template-columns: repeat(3, 1fr); align-content: center; }
  .tune { grid-area: tune; align-self: stretch; flex-direction: column; justify-content: center; }
  .knob { width: 18rem; height: 18rem; }
  .send { flex: none; width: 100%; max-width: 24rem; }
  .sweep { grid-area: sweep; }
  .sweep form { grid-template-columns: repeat(3, minmax(0, 1fr)); }
  .error { grid-area: error; }
  .lock { grid-area: lock; }
}
)CSS";

// Data runs in a circle. A control sends SCPI lines through scpi(), the generator changes, and the
// event stream brings a state object (built by StateJson) that apply() writes into the page. The
// script looks its elements up as soon as it runs, so it must be loaded with defer, and every id
// it names must exist in the markup of Panel(). The limits and the read-only mark come from the
// body's data attributes, the range figures from those of the buttons. scpi() returns null on a
// failed request and an object with answers and errors otherwise, so callers test for both.
constexpr std::string_view kPanelScript = R"JS('use strict';
// The live panel. Everything it sets goes to the instrument as SCPI lines,
// POSTed to panel/scpi beside the page (/panel/scpi, /inst1/panel/scpi);
// what it shows comes from the generator's event stream, so it follows every
// client.
(() => {
  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const minHz = Number(body.dataset.min), maxHz = Number(body.dataset.max);
  const readOnly = body.dataset.readonly === '1';
  const ranges = [...document.querySelectorAll('.ranges button')];
  const knob = $('knob'), face = $('face'), pointer = $('pointer'), freq = $('freq'), message = $('freq-message');
  let range = null, position = 1, dragging = false, lastHz = null, lineErrors = null, state = null;
  // This page as the instrument knows it (its event stream's first event):
  // its POSTs name it, so that the lock it takes is held while it is open.
  let page = null;
  // Another client holds the generator's lock: the controls rest.
  let heldOff = false;
  // What this page's own knob or range button last sent: the range it was
  // set in stays shown while that frequency is in force, as on the desktop
  // panel. Any other frequency shows the range the instrument names for it.
  let own = null;

  const showError = (text) => { $('error').textContent = text; };

  async function scpi(lines) {
    try {
      const headers = {'Content-Type': 'text/plain;charset=utf-8'};
      if (page) headers['Fgen-Page'] = page;
      const r = await fetch('panel/scpi', {method: 'POST', headers, body: lines.join('\n')});
      if (!r.ok) { showError('HTTP ' + r.status + ': ' + (await r.text()).trim()); return null; }
      const answer = await r.json();
      if (answer.errors.length) showError(answer.errors[answer.errors.length - 1]);
      return answer;
    } catch (e) { showError(String(e)); return null; }
  }

  // The knob: Min 1 at 240 degrees (7 o'clock), Max at -60 (5 o'clock),
  // clockwise over the top; angles counter-clockwise from 3 o'clock.
  const knobMax = () => Number(range.dataset.max), knobStep = () => Number(range.dataset.step);
  function drawKnob() {
    const max = knobMax();
    const a = (240 - 300 * (position - 1) / Math.max(1, max - 1)) * Math.PI / 180;
    pointer.setAttribute('x2', (40 * Math.cos(a)).toFixed(2));
    pointer.setAttribute('y2', (-40 * Math.sin(a)).toFixed(2));
    knob.setAttribute('aria-valuemin', 1); knob.setAttribute('aria-valuemax', max);
    knob.setAttribute('aria-valuenow', position);
  }
  function positionAt(event) {
    const box = knob.getBoundingClientRect();
    const dx = event.clientX - (box.left + box.width / 2), dy = (box.top + box.height / 2) - event.clientY;
    let a = Math.atan2(dy, dx) * 180 / Math.PI;
    if (a < -90) a += 360;           // -90..270: the gap at the bottom splits at 6 o'clock
    a = Math.min(240, Math.max(-60, a));
    return Math.round(1 + (240 - a) / 300 * (knobMax() - 1));
  }
  function selectRange(button) {
    range = button;
    for (const b of ranges) b.setAttribute('aria-checked', b === button ? 'true' : 'false');
    face.style.fill = button.dataset.colour;
  }
  // The range and knob for the frequency in force: this page's own setting
  // while its frequency holds, else the instrument's. Nothing is sent.
  function showRange() {
    if (dragging || !state) return;
    if (own && own.hertz === state.hertz) {
      selectRange(own.range);
      position = own.position;
    } else {
      selectRange(ranges[state.range - 1]);
      position = state.position;
    }
    drawKnob();
  }
  // Sends the knob's setting in the range shown.
  function sendSetting() {
    const mine = own = {range, position, hertz: position * knobStep(), answered: false};
    scpi(['FREQ ' + mine.hertz]).then((answer) => {
      mine.answered = true;
      // Refused or failed: the frequency in force is what the page shows.
      if ((!answer || answer.errors.length) && own === mine) { own = null; showRange(); }
    });
  }

  for (const b of ranges) b.addEventListener('click', () => {
    if (b === range) return;      // the range in force: nothing changes, nothing is sent
    selectRange(b);
    position = Number(b.dataset.position);
    drawKnob();
    freq.value = position * knobStep();
    sendSetting();
  });

  // A frequency as FREQ reads it: [+|-] digits [. digits] (or . digits), an
  // optional exponent, then, after optional blanks, a unit HZ, KHZ or MHZ in
  // any case (MHZ is megahertz, as SCPI reads it for frequencies); or MIN,
  // MAX, DEF in their short or long form. The SI prefixes k and M alone
  // (2.5k, 3M) read as kHz and MHz too. Returns {word}, or {hertz, clamped}:
  // the whole hertz nearest (a half to the even one, as FREQ rounds) or, for
  // a value beyond the generator's limits, the limit; null for anything else.
  const units = {HZ: 0, KHZ: 3, MHZ: 6}, prefixes = {k: 3, K: 3, M: 6};
  function readFrequency(text) {
    const word = /^(MIN(IMUM)?|MAX(IMUM)?|DEF(AULT)?)$/i.exec(text);
    if (word) return {word: word[1].slice(0, 3).toUpperCase()};
    const m = /^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?[ \t]*([A-Za-z]*)$/.exec(text);
    if (!m) return null;
    const fraction = m[3] || '', all = m[2] + fraction;
    const power = m[5] === '' ? 0 : units[m[5].toUpperCase()] ?? prefixes[m[5]];
    let exponent = Number(m[4] || 0);
    if (all === '' || power === undefined || Math.abs(exponent) > 32000) return null;
    const below = {hertz: minHz, clamped: true}, above = {hertz: maxHz, clamped: true};
    const first = all.search(/[1-9]/);
    if (first < 0) return below;                 // zero
    if (all.length - first > 255) return null;   // more digits than a number may have
    const last = all.length - 1 - [...all].reverse().join('').search(/[1-9]/);
    const digits = all.slice(first, last + 1);
    exponent += power - fraction.length + (all.length - 1 - last);   // the value is digits x 10^exponent
    if (m[1] === '-') return below;
    const integerDigits = digits.length + exponent;
    if (integerDigits > 10) return above;
    let whole = 0;
    for (let k = 0; k < integerDigits; ++k) whole = whole * 10 + (k < digits.length ? Number(digits[k]) : 0);
    const hasFraction = integerDigits < digits.length;
    if (whole < minHz) return below;
    if (whole > maxHz || (whole === maxHz && hasFraction)) return above;
    if (!hasFraction) return {hertz: whole, clamped: false};
    const firstFraction = integerDigits >= 0 ? Number(digits[integerDigits]) : 0;
    const moreAfterFirst = integerDigits < 0 || integerDigits + 1 < digits.length;
    const up = firstFraction > 5 || (firstFraction === 5 && (moreAfterFirst || whole % 2 === 1));
    return {hertz: whole + (up ? 1 : 0), clamped: false};
  }
  function tell(text, refused) {
    message.textContent = text;
    message.classList.toggle('refused', refused);
    if (refused) freq.setAttribute('aria-invalid', 'true'); else freq.removeAttribute('aria-invalid');
  }
  freq.addEventListener('input', () => freq.removeAttribute('aria-invalid'));

  $('send-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const text = freq.value.trim();
    const read = readFrequency(text);
    if (!read) {                  // refused here: nothing is sent
      tell((text ? '"' + text + '" is not a frequency' : 'No frequency typed') +
           ': type hertz as 2500, 2.5 kHz, 2.5e3 or 2.5k. Nothing was sent.', true);
      return;
    }
    own = null;
    if (read.word) {             // the field then shows what the word set
      tell('', false);
      scpi(['FREQ ' + read.word, 'FREQ?']).then((answer) => { if (answer && answer.answers.length) freq.value = answer.answers[0]; });
      return;
    }
    // As the panel's OK: a value beyond the limits is sent clamped.
    freq.value = read.hertz;
    tell(!read.clamped ? '' : '"' + text + '" is ' + (read.hertz === maxHz ? 'above ' : 'below ') +
         'the generator\'s limits (' + minHz + ' Hz to ' + maxHz + ' Hz): clamped to ' + read.hertz + ' Hz.', false);
    scpi(['FREQ ' + read.hertz]);
  });

  if (!readOnly) {
    knob.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || !range || heldOff) return;
      dragging = true;
      knob.setPointerCapture(e.pointerId);
      e.preventDefault();
    });
    knob.addEventListener('pointermove', (e) => {
      if (!dragging) return;
      const p = positionAt(e);
      if (p !== position) { position = p; drawKnob(); freq.value = position * knobStep(); }
    });
    const release = () => {
      if (!dragging) return;
      dragging = false;
      sendSetting();   // once, on release, as the desktop knob does
    };
    knob.addEventListener('pointerup', release);
    knob.addEventListener('pointercancel', release);
  }

  $('sweep-form').addEventListener('submit', async (e) => {
    e.preventDefault();
    const v = (id) => $(id).value.trim();
    // The set-up first; a sweep starts only when all of it was taken.
    const setUp = await scpi(['FREQ:STAR ' + v('sweep-start') + ';STOP ' + v('sweep-stop') + ';MODE SWE;:SWE:POIN ' +
                              v('sweep-points') + ';DWEL ' + v('sweep-dwell') + ';SPAC ' + $('sweep-spacing').value]);
    if (setUp && !setUp.errors.length) scpi(['INIT']);
  });
  $('sweep-abort').addEventListener('click', () => scpi(['ABOR']));

  // The lock: taken and given back as any client does, held by this page
  // until it closes; what it shows comes with the state.
  const lock = $('lock');
  lock.addEventListener('click', () => {
    if (state && state.lock.mine) scpi(['SYST:LOCK:REL']);
    else scpi(['SYST:LOCK:REQ?']);
  });
  const controls = [...ranges, freq, $('send'), ...document.querySelectorAll('#sweep-form input, #sweep-form select'),
                    $('sweep-run'), $('sweep-abort')];
  function showLock(l) {
    heldOff = l.held && !l.mine;
    const note = $('lock-note');
    note.hidden = !heldOff;
    note.textContent = heldOff ? 'Locked by ' + l.holder + ': this page cannot set the generator until it is unlocked.' : '';
    $('lock-state').textContent = !l.held ? 'Not locked' : l.mine ? 'Locked by this page' : 'Locked by ' + l.holder;
    lock.textContent = l.mine ? 'Unlock' : 'Lock';
    lock.setAttribute('aria-pressed', l.mine ? 'true' : 'false');
    if (readOnly) return;
    lock.disabled = heldOff;
    for (const c of controls) c.disabled = heldOff;
    knob.classList.toggle('held', heldOff);
    if (heldOff) knob.setAttribute('aria-disabled', 'true'); else knob.removeAttribute('aria-disabled');
  }

  let sweepFilled = false;
  function apply(s) {
    state = s;
    $('readout').textContent = s.readout;
    // A frequency other than its own, once its own was answered, ends the
    // page's own setting.
    if (own && own.answered && s.hertz !== own.hertz) own = null;
    showRange();
    if (!dragging && document.activeElement !== freq && s.hertz !== lastHz) freq.value = s.hertz;
    lastHz = s.hertz;
    if (!sweepFilled) {            // the form starts from the instrument's set-up
      $('sweep-start').value = s.sweep.start; $('sweep-stop').value = s.sweep.stop;
      $('sweep-points').value = s.sweep.points; $('sweep-dwell').value = s.sweep.dwell;
      $('sweep-spacing').value = s.sweep.spacing;
      sweepFilled = true;
    }
    const progress = $('sweep-progress');
    progress.max = Math.max(1, s.points); progress.value = s.step;
    $('sweep-status').textContent = s.sweeping ? 'step ' + s.step + ' of ' + s.points : 'idle';
    if (lineErrors !== null && s.lineErrors !== lineErrors) showError(s.lineError);
    lineErrors = s.lineErrors;
    const missing = $('port-missing');
    missing.hidden = !s.portMissing;
    missing.textContent = s.portMissing ?
      'The generator\'s port has gone (' + s.portMissing + '): its commands fail until it is back.' : '';
    showLock(s.lock);
  }

  for (const b of ranges) b.style.setProperty('--colour', b.dataset.colour);
  const events = new EventSource('panel/events');
  events.addEventListener('page', (e) => { page = e.data; });
  events.onopen = () => { $('connection').textContent = 'live'; };
  events.onerror = () => { $('connection').textContent = 'reconnecting'; };
  events.onmessage = (e) => apply(JSON.parse(e.data));
})();
)JS";

} // namespace

namespace WebPages {

// The view points at a string literal, which lives as long as the program, so callers may keep it
// without copying.
std::string_view StyleSheet() { return kStyleSheet; }
// Same lifetime as the style sheet. The text is the same for every generator and page; what
// differs between panels reaches the script through the markup and the relative panel/ paths.
std::string_view PanelScript() { return kPanelScript; }

} // namespace WebPages
