// The style sheet and the panel's script. They are served by the bridge
// itself (labs are often offline) and load nothing from elsewhere.
#include "instrument/http/pages/WebPages.h"

namespace {

constexpr std::string_view kStyleSheet = R"CSS(:root { color-scheme: light; font-family: system-ui, sans-serif; }
body { margin: 0; background: #f3f3f0; color: #1d1d1d; }
header { display: flex; flex-wrap: wrap; align-items: baseline; justify-content: space-between;
  padding: .6rem 1rem; background: #2b3a42; color: #fff; }
header h1 { font-size: 1.2rem; margin: 0; }
header a { color: #cfe6ff; margin-left: 1rem; }
main { max-width: 46rem; margin: 0 auto; padding: 1rem; }
.lead { font-size: 1.05rem; }
table.items { border-collapse: collapse; width: 100%; }
table.items th, table.items td { text-align: left; vertical-align: top; padding: .35rem .5rem;
  border-bottom: 1px solid #d6d6d0; }
table.items th { width: 9rem; }
table.items td { overflow-wrap: anywhere; }
table.items ul { margin: 0; padding-left: 1rem; }
table.commands td { padding: .15rem .5rem; vertical-align: top; }
a.button, button { font: inherit; padding: .45rem .9rem; border-radius: .3rem; border: 1px solid #8a8a84;
  background: #fff; color: #1d1d1d; text-decoration: none; cursor: pointer; }
button:disabled { cursor: default; opacity: .55; }
section { background: #fff; border: 1px solid #d6d6d0; border-radius: .4rem; padding: .8rem; margin-bottom: .8rem; }
h2 { font-size: 1rem; margin: 0 0 .5rem; }
.display { display: flex; justify-content: space-between; align-items: center; }
.readout { font-size: 2.4rem; font-weight: bold; color: #008000; font-variant-numeric: tabular-nums; }
.connection { font-size: .85rem; color: #666; }
.ranges { display: grid; grid-template-columns: repeat(auto-fit, minmax(9.5rem, 1fr)); gap: .4rem; }
.ranges button[aria-checked="true"] { background: #2b3a42; color: #fff; border-color: #2b3a42; }
.tune { display: flex; flex-wrap: wrap; align-items: center; gap: 1rem; }
.knob { width: 11rem; height: 11rem; touch-action: none; cursor: grab; user-select: none; }
.knob .track { fill: none; stroke: #c8c8c0; stroke-width: 4; }
.knob .face { stroke: #555; stroke-width: 1.5; }
.knob .pointer { stroke: #000; stroke-width: 4; stroke-linecap: round; }
.send label { display: block; margin-bottom: .3rem; }
input, select { font: inherit; padding: .35rem; margin-right: .4rem; }
.sweep form { display: flex; flex-wrap: wrap; gap: .5rem 1rem; align-items: end; }
.sweep label { display: flex; flex-direction: column; font-size: .9rem; }
.sweep .actions { display: flex; gap: .5rem; }
.sweep progress { width: 100%; }
.error #error { font-family: monospace; }
.note { background: #fff4d6; border: 1px solid #e3c46b; padding: .5rem; border-radius: .3rem; }
)CSS";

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
  const knob = $('knob'), face = $('face'), pointer = $('pointer'), freq = $('freq');
  let range = null, position = 1, dragging = false, lastHz = null, lineErrors = null;

  const showError = (text) => { $('error').textContent = text; };

  async function scpi(lines) {
    try {
      const r = await fetch('panel/scpi', {method: 'POST', headers: {'Content-Type': 'text/plain;charset=utf-8'},
                                            body: lines.join('\n')});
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
  function follow(hertz) {
    // Where the knob stands for `hertz` in the range in force.
    position = Math.min(knobMax(), Math.max(1, Math.round(hertz / knobStep())));
    drawKnob();
  }
  const send = (hertz) => scpi(['FREQ ' + hertz]);

  for (const b of ranges) b.addEventListener('click', () => {
    if (b === range) return;      // the range in force: nothing changes, nothing is sent
    selectRange(b);
    position = Number(b.dataset.position);
    drawKnob();
    freq.value = position * knobStep();
    send(position * knobStep());
  });

  $('send-form').addEventListener('submit', (e) => {
    e.preventDefault();
    // As the panel's spin box: text that is no integer reads as the
    // lowest value; the value sent is clamped to the generator's range.
    const text = freq.value.trim();
    let hertz = /^[+-]?\d+$/.test(text) ? Number(text) : minHz;
    hertz = Math.min(maxHz, Math.max(minHz, hertz));
    freq.value = hertz;
    send(hertz);
  });

  if (!readOnly) {
    knob.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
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
      send(position * knobStep());   // once, on release, as the desktop knob does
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

  let sweepFilled = false;
  function apply(s) {
    $('readout').textContent = s.readout;
    if (!dragging) {
      follow(s.hertz);
      if (document.activeElement !== freq && s.hertz !== lastHz) freq.value = s.hertz;
    }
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
  }

  selectRange(ranges[Number(body.dataset.initialRange)]);
  position = Number(range.dataset.position);
  drawKnob();
  const events = new EventSource('panel/events');
  events.onopen = () => { $('connection').textContent = 'live'; };
  events.onerror = () => { $('connection').textContent = 'reconnecting'; };
  events.onmessage = (e) => apply(JSON.parse(e.data));
})();
)JS";

} // namespace

namespace WebPages {

std::string_view StyleSheet() { return kStyleSheet; }
std::string_view PanelScript() { return kPanelScript; }

} // namespace WebPages
