// The colour page's checker, its WebAssembly module and the page's own script to it, on one
// settings file in Node's engine, which is Chromium's: the seconds of the open (the read with the
// whole report) and of the save of every group it read, on one line.
// Usage: node page-reading-cost.mjs module.js checker.wasm FILE
import fs from "node:fs";

const [script, module, file] = process.argv.slice(2);
const plumewake = new Function("plumewakeModule", fs.readFileSync(script, "utf8") + "\nreturn plumewake;")(
    fs.readFileSync(module).toString("base64"));
await plumewake.ready;
const bytes = fs.readFileSync(file);
let started = performance.now();
const read = plumewake.read(bytes, "Plumewake.ini");
const opened = (performance.now() - started) / 1000;
started = performance.now();
const saved = plumewake.settingsBytes(read.control, read.values);
const savedIn = (performance.now() - started) / 1000;
if (read.groupCount === 0 || saved.length === 0) {
    console.error("page-reading-cost: the page's checker read no group");
    process.exit(1);
}
console.log(`${opened.toFixed(3)} ${savedIn.toFixed(3)}`);
