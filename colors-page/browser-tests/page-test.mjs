// The colour page in the system's Chromium, headless, as a player uses it.
// Usage: node page-test.mjs TEST --page Plumewake-colors.html --modules FOLDER --cases FOLDER
//            --repairs FOLDER --read-back plumewake-read-back --repair-print plumewake-repair-print
//            --out FOLDER [--chromium PATH]
// TEST: cases | repairs | compose | open | preview | offline | large. Prints one line per check; exit status 1 when
// any check fails.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [test, ...rest] = process.argv.slice(2);
const options = {};
for (let i = 0; i < rest.length; i += 2) {
    options[rest[i].replace(/^--/, "")] = rest[i + 1];
}
const { chromium } = createRequire(path.join(path.resolve(options.modules), "package.json"))("playwright-core");
const pageUrl = pathToFileURL(path.resolve(options.page)).href;

let failures = 0;
let passes = 0;
function check(ok, what, detail = "") {
    if (ok) {
        ++passes;
    } else {
        ++failures;
        console.log(`FAILED: ${what}${detail ? "\n" + detail : ""}`);
    }
}

function findChromium() {
    if (options.chromium) {
        return options.chromium;
    }
    for (const folder of (process.env.PATH || "").split(path.delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            const candidate = path.join(folder, name);
            if (fs.existsSync(candidate)) {
                return candidate;
            }
        }
    }
    throw new Error("no chromium on PATH: run tools/install-deps, or configure with -DPLUMEWAKE_CHROMIUM=PATH");
}

// A fresh headless browser on a fresh profile; the sandbox is off only for root, who cannot have it.
async function launch() {
    const root = typeof process.getuid === "function" && process.getuid() === 0;
    return chromium.launch({
        executablePath: findChromium(),
        headless: true,
        chromiumSandbox: !root,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"],
    });
}

// The page in a new context, with every request it makes and every error it reports recorded.
async function openPage(browser, viewport = { width: 1000, height: 900 }) {
    const context = await browser.newContext({ viewport, acceptDownloads: true });
    const requests = [];
    const errors = [];
    context.on("request", (request) => requests.push(request.url()));
    const page = await context.newPage();
    page.on("console", (message) => {
        if (message.type() === "error" || message.type() === "warning") {
            errors.push(message.text());
        }
    });
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(pageUrl);
    return { context, page, requests, errors };
}

// ---- The shared table of cases ----

function readCases(folder) {
    const cases = [];
    for (const file of fs.readdirSync(folder).filter((f) => f.endsWith(".expected")).sort()) {
        const name = file.slice(0, -".expected".length);
        const text = fs.readFileSync(path.join(folder, file), "latin1");
        const at = text.indexOf("\nreport:\n");
        const keys = { group: [] };
        for (const line of text.slice(0, at).split("\n")) {
            const colon = line.indexOf(":");
            const key = line.slice(0, colon).trim();
            const value = line.slice(colon + 1).trim();
            if (key === "group") {
                keys.group.push(value.split(/\s+/));
            } else if (key !== "") {
                keys[key] = value;
            }
        }
        cases.push({ name, keys, report: text.slice(at + "\nreport:\n".length), ini: path.join(folder, name + ".ini") });
    }
    return cases;
}

const bitsOf = (value) => new Uint32Array(new Float32Array([value]).buffer)[0].toString(16).padStart(8, "0");

const sameFloat = (text, value) => Object.is(Math.fround(Number(text)), value);

// The file chooser's way: a File from the bytes, read back as an ArrayBuffer, then the reader.
async function readInPage(page, bytes, name) {
    return page.evaluate(async ({ bytes, name }) => {
        const file = new File([new Uint8Array(bytes)], name);
        return plumewake.read(new Uint8Array(await file.arrayBuffer()), name);
    }, { bytes: [...bytes], name });
}

async function testCases(browser) {
    const { page, errors } = await openPage(browser);
    const cases = readCases(options.cases);
    let run = 0;
    for (const item of cases) {
        const { keys } = item;
        // No bytes to hand over, a file saved under another name than the one checked, or an
        // outcome of another runtime than the plug-in's.
        if (keys.file || (keys["saved-as"] && keys["saved-as"] !== keys.argument) ||
            (keys.runtime && keys.runtime !== "windows")) {
            continue;
        }
        ++run;
        const name = keys.argument || keys["saved-as"] || "Plumewake.ini";
        const got = await readInPage(page, fs.readFileSync(item.ini), name);
        const label = `case ${item.name} (${keys.what})`;
        check(got.control === Number(keys.control), `${label}: control`, `page ${got.control}, expected ${keys.control}`);
        const groupsOk = got.groups.length === keys.group.length &&
            keys.group.every((g, i) => g.length === 4 && g.every((t, j) => sameFloat(t, got.groups[i][j])));
        check(groupsOk, `${label}: groups`, `page ${JSON.stringify(got.groups)}, expected ${JSON.stringify(keys.group)}`);
        const stop = keys.stop || "none";
        let stopOk;
        if (stop === "none") {
            stopOk = got.stop === null;
        } else if (stop === "end") {
            stopOk = got.stop !== null && got.stop.at === "end";
        } else {
            const [line, column] = stop.split(/\s+/).map(Number);
            stopOk = got.stop !== null && got.stop.at === "text" && got.stop.line === line && got.stop.column === column;
        }
        check(stopOk, `${label}: stop`, `page ${JSON.stringify(got.stop)}, expected ${stop}`);
        if (keys.why !== undefined) {
            check(got.stop !== null && got.stop.why === keys.why, `${label}: why`, `page: ${got.stop && got.stop.why}\nexpected: ${keys.why}`);
        }
        check(got.report === item.report, `${label}: report`, `--- page ---\n${got.report}--- expected ---\n${item.report}`);
    }
    check(run >= 20, `the table of cases holds the cases (${run} run)`);

    // Generated files, read by the page and by the plug-in's own reader (native, which has no
    // Ctrl-Z rule, so none is generated): the same control id and the same float bits.
    const pieces = ["0", "7", "86", "00", "255", ".", "e", "E", "+", "-", " ", " ", "\n", "\r\n", "\t", "\r", "\v", "x",
        ",", "#", "3.4028235e38", "3.4028236e38", "1e-46", "1.4e-45", "2147483647", "2147483648", "-2147483649",
        "99999999999999999999", "1.000000059604644776390625", "0.1", "\xEF\xBB\xBF", "\0"];
    let seed = 20261218;
    const random = (n) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % n;
    };
    const generated = [];
    for (let i = 0; i < 300; ++i) {
        let text = "";
        for (let n = 1 + random(40); n > 0; --n) {
            text += pieces[random(pieces.length)];
        }
        generated.push(Buffer.from(text, "latin1"));
    }
    const pageReads = await page.evaluate((files) => files.map((bytes) => {
        const read = plumewake.read(new Uint8Array(bytes));
        return { control: read.control, groups: read.groups };
    }), generated.map((bytes) => [...bytes]));
    let disagreements = 0;
    generated.forEach((bytes, i) => {
        const file = path.join(options.out, "generated.ini");
        fs.writeFileSync(file, bytes);
        const plugIn = execFileSync(options["read-back"], [file], { encoding: "utf8" });
        const got = pageReads[i];
        const inPage = [`control ${got.control}`, ...got.groups.map((g) => "group " + g.map(bitsOf).join(" "))].join("\n") + "\n";
        if (inPage !== plugIn && ++disagreements <= 3) {
            check(false, `generated file ${JSON.stringify(bytes.toString("latin1"))}`, `page:\n${inPage}plug-in:\n${plugIn}`);
        }
    });
    check(disagreements === 0, `the page and the plug-in agree on ${generated.length} generated files (${disagreements} differ)`);
    check(errors.length === 0, "no error on the page", errors.join("\n"));
    console.log(`${run} cases of ${options.cases} read in the page`);
}

// ---- Composing and saving, read back by the plug-in's own reader ----

async function fieldValues(page) {
    return page.$$eval("#groups > li", (items) => items.map((item) =>
        [...item.querySelectorAll('input[type="text"]')].map((input) => input.value)));
}

// Types text into a field by keyboard, replacing what it held; tab leaves the field afterwards.
async function typeInto(page, selector, text, tab = true) {
    await page.focus(selector);
    await page.keyboard.press("Control+A");
    await page.keyboard.type(text);
    if (tab) {
        await page.keyboard.press("Tab");
    }
}

const groupIds = (page) => page.$$eval("#groups > li", (items) => items.map((item) => item.id.replace(/-item$/, "")));

// Every control has a name a screen reader says, nothing is wider than the window, and the
// sample's settings are there to start with.
async function checkFirstView(page) {
    const unnamed = await page.$$eval("input, button, select, textarea", (controls) => controls
        .filter((c) => !(c.labels && c.labels.length) && !c.getAttribute("aria-label") && !c.getAttribute("aria-labelledby") && !c.textContent.trim())
        .map((c) => c.outerHTML));
    check(unnamed.length === 0, "every control is labelled", unnamed.join("\n"));
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    check(width <= 360, `nothing wider than a 360-pixel window (${width})`);

    check(await page.inputValue("#control") === "86", "the control id starts at 86");
    check(JSON.stringify(await fieldValues(page)) === JSON.stringify([["255", "0", "0", "1.5"], ["0", "0", "255", "1.5"]]),
        "the sample's two groups to start with");
}

// By keyboard alone: the control id, a number above 255, a group added and one removed. Leaves
// the control id -12 and the groups 25 160 230 1.5 and -10 12 250 1.5.
async function composeByKeyboard(page) {
    await typeInto(page, "#control", "-12");
    const ids = await groupIds(page);
    await page.fill(`#${ids[0]}-picker`, "#19a0e6"); // the colour picker: 25, 160, 230
    await typeInto(page, `#${ids[1]}-n0`, "300.25");
    await typeInto(page, `#${ids[1]}-n3`, "0.1");
    check(await page.inputValue(`#${ids[1]}-picker`) === "#ff00ff", "numbers move the picker (300.25 shows as 255)");

    await page.focus("#add-group");
    await page.keyboard.press("Enter");
    const added = (await groupIds(page))[2];
    check(await page.evaluate(() => document.activeElement.id) === `${added}-n0`, "a new group takes the focus");
    await typeInto(page, `#${added}-n0`, "-10");
    await typeInto(page, `#${added}-n2`, "2.5e2");
    check(await page.inputValue(`#${added}-n2`) === "250", "a number leaves its field as the file writes it");
    await typeInto(page, `#${added}-n1`, "12x", false);
    check(await page.getAttribute(`#${added}-n1`, "aria-invalid") === "true", "text the plug-in cannot read is marked");
    await page.keyboard.press("Backspace");
    check(await page.getAttribute(`#${added}-n1`, "aria-invalid") === "false", "and unmarked once readable");
    await page.keyboard.press("Tab");
    await page.focus(`#${added}-up`);
    await page.keyboard.press("Enter"); // the new group moves to the second place
    await page.focus(`#${ids[1]}-remove`);
    await page.keyboard.press("Enter"); // the 300.25 group goes

    const bones = await page.$$eval("#groups legend code", (codes) => codes.map((c) => c.textContent));
    check(JSON.stringify(bones) === '["exhaust","exhaust_2"]', `bones shown: ${bones}`);
}

// Save, then the plug-in's own reader on the saved file: its bytes, the values it reads, and the
// log lines it writes, which the page showed. Returns the saved file's path.
async function checkSaved(page, expected) {
    const log = await page.textContent("#log");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
    check(download.suggestedFilename() === "Plumewake.ini", `saved as ${download.suggestedFilename()}`);
    const saved = path.join(options.out, "composed-Plumewake.ini");
    await download.saveAs(saved);
    const bytes = fs.readFileSync(saved);
    check(bytes.toString("latin1") === "-12\r\n25 160 230 1.5\r\n-10 12 250 1.5\r\n", "the saved bytes",
        JSON.stringify(bytes.toString("latin1")));
    const readBack = execFileSync(options["read-back"], [saved], { encoding: "utf8" });
    const wanted = [`control ${expected.control}`, ...expected.groups.map((g) => "group " + g.map(bitsOf).join(" "))].join("\n") + "\n";
    check(readBack === wanted, "the plug-in's reader gets the control id and groups back", `read back:\n${readBack}expected:\n${wanted}`);
    // The lines the plug-in itself writes for the saved file, so that the page's copy of their wording is checked too.
    const expectedLog = execFileSync(options["read-back"], ["--log", saved], { encoding: "utf8" }).replace(/\n$/, "");
    check(log === expectedLog, "the log lines follow the settings", `page:\n${log}\nexpected:\n${expectedLog}`);
    return saved;
}

// Values the page must write with care: all-digit floats, tiny, huge, negative zero.
async function checkTrickyValues(page, saved) {
    await page.evaluate(() => {
        const input = document.querySelector("#groups > li input[type=text]");
        input.value = "0.1";
        input.dispatchEvent(new Event("input"));
    });
    const tricky = [0.1, 1 / 3, 3.4028234663852886e38, -3.4028234663852886e38, 1e-45, -0, 16777217, 123456.789, 2.5e-8];
    const text = await page.evaluate((values) => plumewake.settingsText(7, [values.slice(0, 4), values.slice(4, 8), [values[8], 0, 0, 0]]), tricky);
    fs.writeFileSync(saved, text, "latin1");
    const trickyBack = execFileSync(options["read-back"], [saved], { encoding: "utf8" });
    const v = tricky.map(Math.fround);
    const trickyWanted = ["control 7", "group " + v.slice(0, 4).map(bitsOf).join(" "), "group " + v.slice(4, 8).map(bitsOf).join(" "),
        "group " + [v[8], 0, 0, 0].map(bitsOf).join(" ")].join("\n") + "\n";
    check(trickyBack === trickyWanted, "shortest texts read back as the very floats", `${text}\nread back:\n${trickyBack}expected:\n${trickyWanted}`);
}

async function testCompose(browser) {
    const { page, errors } = await openPage(browser, { width: 360, height: 740 });
    await checkFirstView(page);
    await composeByKeyboard(page);
    const saved = await checkSaved(page, { control: -12, groups: [[25, 160, 230, 1.5], [-10, 12, 250, 1.5]] });
    await checkTrickyValues(page, saved);
    check(errors.length === 0, "no error on the page", errors.join("\n"));
}

// ---- Opening a file ----

async function testOpen(browser) {
    const { page, errors } = await openPage(browser);
    const cases = Object.fromEntries(readCases(options.cases).map((c) => [c.name, c]));

    // A file the plug-in reads in part: the report, and the settings above left as they were.
    await page.fill("#control", "5");
    const before = await fieldValues(page);
    const word = cases["crlf-word"];
    await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain", buffer: fs.readFileSync(word.ini) });
    await page.waitForSelector("#open-text");
    const stop = await page.textContent("#open-stop");
    const [line, column] = word.keys.stop.split(" ");
    check(stop.startsWith("Plumewake.ini: the plug-in ignores part of this file.") &&
        stop.includes(`line ${line}, column ${column}`) && stop.includes(word.keys.why),
        "the chooser's file: the headline, where and why reading stops", stop);
    check(await page.textContent("#open-text") === word.report, "the chooser's file: the checker's report");
    check(await page.inputValue("#control") === "5" && JSON.stringify(await fieldValues(page)) === JSON.stringify(before),
        "the settings above are not replaced by the part the plug-in keeps", JSON.stringify(await fieldValues(page)));
    check((await page.textContent("#open-kept")).includes(`only control ${word.keys.control} and ${word.keys.group.length} colour group`),
        "the page says what the plug-in would keep", await page.textContent("#open-kept"));

    // Dropped on the page: a Ctrl-Z ends the file as Windows reads it.
    const ctrlZ = cases["ctrl-z-before-numbers"];
    const transfer = await page.evaluateHandle((bytes) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], "Plumewake.ini", { type: "text/plain" }));
        return data;
    }, [...fs.readFileSync(ctrlZ.ini)]);
    await page.dispatchEvent("#drop", "drop", { dataTransfer: transfer });
    await page.waitForFunction(() => document.querySelector("#open-stop")?.textContent.includes("Ctrl-Z"));
    check(await page.textContent("#open-text") === ctrlZ.report, "a dropped file: the checker's report");
    check(JSON.stringify(await fieldValues(page)) === JSON.stringify(before), "a dropped file: the settings above kept");

    // A whole file: nothing stops, and its settings are put above.
    const sample = cases.sample;
    await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain", buffer: fs.readFileSync(sample.ini) });
    await page.waitForFunction(() => document.querySelector("#open-stop")?.textContent === "Plumewake.ini: the plug-in uses the whole file.");
    check(JSON.stringify(await fieldValues(page)) === JSON.stringify(sample.keys.group), "the sample's groups read");

    // Under another name: the headline says the plug-in never reads it.
    await page.setInputFiles("#open", { name: "Plumewake.ini.ini", mimeType: "text/plain", buffer: fs.readFileSync(sample.ini) });
    await page.waitForFunction(() => document.querySelector("#open-stop")?.textContent.includes("never this file"));
    check(await page.textContent("#open-stop") === "Plumewake.ini.ini: the plug-in reads only Plumewake.ini, never this " +
        "file. Named so, it would use the whole file.", "a file under another name: the headline", await page.textContent("#open-stop"));

    // Repair, then Save: the saved bytes give the plug-in's reader every number the repair kept,
    // which the repaired row of the table holds.
    for (const name of ["bom", "comment-first", "key-names", "utf-16"]) {
        const row = path.join(options.repairs, name);
        await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain", buffer: fs.readFileSync(row + ".ini") });
        await page.waitForSelector("#repair");
        check(JSON.stringify(await fieldValues(page)) === JSON.stringify(sample.keys.group), `${name}: open keeps the settings above`);
        await page.click("#repair");
        await page.waitForSelector("#repair-outcome");
        const changes = await page.$$eval("#repair-changes li", (items) => items.map((item) => item.textContent));
        const wanted = fs.readFileSync(row + ".changes", "latin1").split("\n").filter((l) => l !== "");
        check(JSON.stringify(changes) === JSON.stringify(wanted.map((l) => Buffer.from(l, "latin1").toString("utf8"))),
            `${name}: the repairs listed`, changes.join("\n"));
        const saved = path.join(options.out, `repaired-${name}.ini`);
        const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
        await download.saveAs(saved);
        const readBack = execFileSync(options["read-back"], [saved], { encoding: "utf8" });
        const expected = execFileSync(options["read-back"], [row + ".repaired"], { encoding: "utf8" });
        check(readBack === expected && readBack.includes("\ngroup "), `${name}: saved after the repair, the control id and every group kept`,
            `read back:\n${readBack}expected:\n${expected}`);
    }

    // A repair that would lose a number writes nothing into the settings above.
    await page.fill("#control", "7");
    const kept = await fieldValues(page);
    await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain",
        buffer: fs.readFileSync(path.join(options.repairs, "missing-number.ini")) });
    await page.waitForSelector("#repair");
    await page.click("#repair");
    await page.waitForSelector("#repair-outcome");
    check((await page.textContent("#repair-outcome")).startsWith("Nothing can be repaired without losing a number you wrote: after"),
        "a repair that would lose a number says so", await page.textContent("#repair-outcome"));
    check(await page.inputValue("#control") === "7" && JSON.stringify(await fieldValues(page)) === JSON.stringify(kept),
        "and leaves the settings above alone");

    // Files that are no text at all, by chooser and by drop: said to be so, and nothing changes.
    const unchanged = { control: await page.inputValue("#control"), groups: JSON.stringify(await fieldValues(page)) };
    const notText = [
        ["picture.png", Buffer.from("89504e470d0a1a0a0000000d49484452", "hex"), "a PNG image"],
        ["settings.zip", Buffer.concat([Buffer.from("504b0304", "hex"), Buffer.from("86 255 0 0 1.5")]), "a zip archive"],
    ];
    for (const [name, bytes, kind] of notText) {
        await page.setInputFiles("#open", { name, mimeType: "application/octet-stream", buffer: bytes });
        await page.waitForFunction((name) => document.querySelector("#open-stop") &&
            document.querySelector("#open-stop").textContent.startsWith(name), name);
        const said = await page.textContent("#open-stop");
        check(said.includes(`is not a text file but ${kind}`) && said.includes("nothing was changed"),
            `${name}: said to be no text file`, said);
        check(await page.inputValue("#control") === unchanged.control &&
            JSON.stringify(await fieldValues(page)) === unchanged.groups, `${name}: the fields are as they were`);
    }
    check(errors.length === 0, "no error on the page", errors.join("\n"));
}

// ---- A file of millions of groups ----

// 50 MB of valid groups by chooser and by drop: the page goes on answering while the file is
// read, then reports it with the first groups editable and the others summarised.
async function testLarge(browser) {
    const { page, errors } = await openPage(browser);
    const groups = 3333334;
    const file = path.join(options.out, "large.ini");
    const line = "255 128 0 1.5\r\n";
    fs.writeFileSync(file, "86\r\n" + line.repeat(groups), "latin1");
    const size = fs.statSync(file).size;
    check(size > 50e6, `the generated file holds ${size} bytes`);

    // The longest pause between two timer ticks while the page opens the file.
    const watch = () => page.evaluate(() => {
        window.longestPause = 0;
        let last = performance.now();
        window.ticking = setInterval(() => {
            const now = performance.now();
            window.longestPause = Math.max(window.longestPause, now - last);
            last = now;
        }, 20);
    });
    const reported = async (how) => {
        await page.waitForFunction((groups) => document.querySelector("#open-text") &&
            document.querySelector("#open-text").textContent.includes(`with ${groups} colour groups`), groups,
            { timeout: 240000 });
        const pause = await page.evaluate(() => {
            clearInterval(window.ticking);
            return window.longestPause;
        });
        check(pause < 3000, `${how}: the page never stops answering for long (longest pause ${Math.round(pause)} ms)`);
        const report = await page.textContent("#open-text");
        check(report.includes(`(and ${groups - 100} more, one for each colour group not listed below)`) &&
            report.includes(`And ${groups - 100} more colour groups, not listed.`) && report.length < 20000,
            `${how}: the report lists the first hundred groups and says how many more`, report.slice(0, 400));
        check(await page.$$eval("#groups > li", (items) => items.length) === 16, `${how}: sixteen editable rows`);
        const more = await page.textContent("#more-groups");
        check(more.includes(`And ${groups - 16} more groups`), `${how}: the other groups summarised`, more);
    };

    await watch();
    await page.setInputFiles("#open", file);
    await reported("chooser");

    await page.reload();
    await watch();
    const transfer = await page.evaluateHandle(({ groups, line }) => {
        const data = new DataTransfer();
        data.items.add(new File(["86\r\n" + line.repeat(groups)], "Plumewake.ini", { type: "text/plain" }));
        return data;
    }, { groups, line });
    await page.dispatchEvent("#drop", "drop", { dataTransfer: transfer });
    await reported("drop");

    // Saved, it keeps every group.
    const [download] = await Promise.all([page.waitForEvent("download", { timeout: 240000 }), page.click("#save")]);
    const saved = path.join(options.out, "large-saved.ini");
    await download.saveAs(saved);
    const readBack = execFileSync(options["read-back"], [saved], { encoding: "utf8", maxBuffer: 1 << 30 });
    check(readBack.startsWith("control 86\n") && readBack.split("\ngroup 437f0000 43000000 00000000 3fc00000").length - 1 === groups,
        "the saved file keeps every group for the plug-in's reader");
    check(errors.length === 0, "no error on the page", errors.join("\n"));
}

// ---- The shared table of repairs ----

async function testRepairs(browser) {
    const { page, errors } = await openPage(browser);
    const names = fs.readdirSync(options.repairs).filter((f) => f.endsWith(".ini")).map((f) => f.slice(0, -4)).sort();
    for (const name of names) {
        const row = path.join(options.repairs, name);
        const got = await page.evaluate((bytes) => plumewakeRepair.repair(bytes), fs.readFileSync(row + ".ini", "latin1"));
        const changes = got.changes.map((c) => c + "\n").join("") + (got.written ? "" : got.refusal + "\n");
        const wanted = fs.readFileSync(row + ".changes", "latin1");
        check(changes === wanted, `repair ${name}: the changes`, `--- page ---\n${changes}--- expected ---\n${wanted}`);
        const repaired = fs.existsSync(row + ".repaired") ? fs.readFileSync(row + ".repaired", "latin1") : null;
        check(got.written === (repaired !== null) && (repaired === null || got.bytes === repaired),
            `repair ${name}: the repaired bytes`, `page: ${JSON.stringify(got.written && got.bytes)}\nexpected: ${JSON.stringify(repaired)}`);
    }
    check(names.length >= 15, `the table of repairs holds the rows (${names.length} run)`);

    // Files far beyond what a player writes, as the checker's tests repair them: a Ctrl-Z before each
    // of 100,000 numbers, once placed by a scan from the start, and a comment of a megabyte.
    const hostile = await page.evaluate(() => {
        const many = plumewakeRepair.repair("86" + "\x1A 1\x1A 2\x1A 3\x1A 4".repeat(25000));
        const comment = plumewakeRepair.repair("86 1 2 3 4 ;" + "x".repeat(1000000) + "\n");
        return { written: many.written, count: many.changes.length, last: many.changes[many.changes.length - 1],
            comment: comment.changes.join("\n") };
    });
    check(hostile.written && hostile.count === 100000 && hostile.last === "line 1, column 200001: removed a Ctrl-Z " +
        "byte, which Windows takes as the end of the file: the numbers after it are read now",
        "repair: 100,000 Ctrl-Z bytes, each placed", JSON.stringify(hostile).slice(0, 400));
    check(hostile.comment === 'line 1, column 12: removed the comment ";' + "x".repeat(39) + '"... (1000001 bytes in all)',
        "repair: a comment of a megabyte, shortened", hostile.comment.slice(0, 400));

    // Generated files, repaired by the page and by the checker: the same changes, the same bytes.
    const pieces = ["86", "0", "255", "1.5", "-", "+", ".", "e", " ", " ", "\r\n", "\n", "\t", "0x56", "0x", "#FF0000",
        "#ff", "1,5", ",", '"', "'", ";", "#", "//", "[", "]", "=", ":", "toggle", "r", "FF", "\xEF\xBB\xBF",
        "\xC2\xA0", "\xA0", "\xE3\x80\x80", "\xEF\xBC\x98", "\xEF\xBC\x8E", "\xEF\xBC\x8D", "\x1A", "\0",
        "{\\rtf", "2147483648", "3.5e38", "\xFF\xFE", "\xC3"];
    let seed = 20261219;
    const random = (n) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % n;
    };
    const generated = [];
    // Half from pieces alone, half a whole file with a few pieces put in, which a repair often mends.
    for (let i = 0; i < 400; ++i) {
        let text = i % 2 ? "86\r\n255 0 0 1.5\r\n0 0 255 1.5\r\n" : "";
        for (let n = i % 2 ? 1 + random(3) : 1 + random(30); n > 0; --n) {
            const at = random(text.length + 1);
            text = text.slice(0, at) + pieces[random(pieces.length)] + text.slice(at);
        }
        generated.push(text);
    }
    const pageRepairs = await page.evaluate((files) => files.map((bytes) => {
        const got = plumewakeRepair.repair(bytes);
        return got.changes.map((c) => c + "\n").join("") + (got.written
            ? "repaired " + Array.from(got.bytes, (c) => c.charCodeAt(0).toString(16).padStart(2, "0")).join("") + "\n"
            : "nothing written: " + got.refusal + "\n");
    }), generated);
    let differ = 0;
    let written = 0;
    generated.forEach((text, i) => {
        const file = path.join(options.out, "generated.ini");
        fs.writeFileSync(file, Buffer.from(text, "latin1"));
        const checker = execFileSync(options["repair-print"], [file], { encoding: "latin1" });
        written += checker.includes("\nrepaired ") || checker.startsWith("repaired ") ? 1 : 0;
        if (checker !== pageRepairs[i] && ++differ <= 3) {
            check(false, `generated file ${JSON.stringify(text)}`, `page:\n${pageRepairs[i]}checker:\n${checker}`);
        }
    });
    check(differ === 0, `the page and the checker repair ${generated.length} generated files alike (${differ} differ)`);
    check(written >= 20, `generated files that a repair writes (${written})`);
    console.log(`${written} of ${generated.length} generated files repaired alike by the page and the checker`);
    check(errors.length === 0, "no error on the page", errors.join("\n"));
    console.log(`${names.length} repairs of ${options.repairs} run in the page`);
}

// ---- The preview ----

async function testPreview(browser) {
    const { context, page, errors } = await openPage(browser, { width: 900, height: 900 });
    const colors = [[230, 90, 20], [40, 170, 120]];
    const ids = await page.$$eval("#groups > li", (items) => items.map((item) => item.id.replace(/-item$/, "")));
    for (let g = 0; g < 2; ++g) {
        for (let c = 0; c < 3; ++c) {
            await page.fill(`#${ids[g]}-n${c}`, String(colors[g][c]));
        }
    }
    await page.fill(`#${ids[1]}-n3`, "2.5");
    const shot = await page.locator("#preview-section").screenshot({ path: path.join(options.out, "colors-page.png") });
    const preview = await page.locator("#preview").screenshot();

    // Pixels counted in a blank page of the same browser, which may decode the image.
    const counter = await context.newPage();
    const counts = await counter.evaluate(async ({ png, colors }) => {
        const image = new Image();
        image.src = "data:image/png;base64," + png;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const drawing = canvas.getContext("2d");
        drawing.drawImage(image, 0, 0);
        const data = drawing.getImageData(0, 0, image.width, image.height).data;
        return colors.map(([r, g, b]) => {
            let n = 0;
            for (let i = 0; i < data.length; i += 4) {
                n += data[i] === r && data[i + 1] === g && data[i + 2] === b ? 1 : 0;
            }
            return n;
        });
    }, { png: preview.toString("base64"), colors });
    check(counts[0] > 200, `pixels of the first colour in the preview (${counts[0]})`);
    check(counts[1] > counts[0], `pixels of the second colour, at the larger scale, more (${counts[1]})`);
    check(shot.length > 0, "screenshot written");
    check(errors.length === 0, "no error on the page", errors.join("\n"));
}

// ---- Offline ----

async function testOffline(browser) {
    const { page, requests, errors } = await openPage(browser);
    await page.click("#add-group");
    await page.fill("#control", "5");
    await Promise.all([page.waitForEvent("download"), page.click("#save")]);
    await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain", buffer: Buffer.from("86\r\n1 2 3 4\r\n") });
    await page.waitForSelector("#open-text");
    await page.waitForTimeout(300);
    // The reader's worker is made from the page's own script, in memory: a blob, not a request out.
    const others = requests.filter((url) => url !== pageUrl && !url.startsWith("blob:"));
    check(requests.includes(pageUrl) && others.length === 0, "no request apart from the page itself", requests.join("\n"));
    check(errors.length === 0, "no error on the page", errors.join("\n"));

    // The policy forbids loading anything, should a change to the page ever try.
    const blocked = await page.evaluate(async () => {
        const violations = [];
        document.addEventListener("securitypolicyviolation", (event) => violations.push(event.effectiveDirective));
        const image = new Image();
        image.src = "http://127.0.0.1:9/x.png";
        const script = document.createElement("script");
        script.src = "http://127.0.0.1:9/x.js";
        document.head.append(script);
        await fetch("http://127.0.0.1:9/").catch(() => {});
        await new Promise((resolve) => setTimeout(resolve, 200));
        return violations.sort();
    });
    check(JSON.stringify(blocked) === '["connect-src","img-src","script-src-elem"]', `the policy blocks a fetch, an image and a script: ${blocked}`);

    // Markup injected into the page runs nothing: no inline handler, no inline script, no style.
    const injected = await page.evaluate(async () => {
        const violations = [];
        document.addEventListener("securitypolicyviolation", (event) => violations.push(event.effectiveDirective));
        const holder = document.createElement("div");
        holder.innerHTML = '<button id="injected" onclick="window.handlerRan = true">x</button>' +
            '<p id="styled" style="color: rgb(1, 2, 3)">y</p>';
        document.body.append(holder);
        document.getElementById("injected").click();
        const script = document.createElement("script");
        script.textContent = "window.scriptRan = true;";
        document.body.append(script);
        await new Promise((resolve) => setTimeout(resolve, 200));
        return {
            ran: Boolean(window.handlerRan) || Boolean(window.scriptRan),
            styled: getComputedStyle(document.getElementById("styled")).color === "rgb(1, 2, 3)",
            violations: [...new Set(violations)].sort(),
        };
    });
    check(!injected.ran && !injected.styled, "an injected handler, script and style attribute do nothing", JSON.stringify(injected));
    check(JSON.stringify(injected.violations) === '["script-src-attr","script-src-elem","style-src-attr"]',
        `the policy reports each of them: ${injected.violations}`);
}

const tests = { cases: testCases, repairs: testRepairs, compose: testCompose, open: testOpen, preview: testPreview,
    offline: testOffline, large: testLarge };
if (!tests[test]) {
    console.log(`unknown test ${test}: one of ${Object.keys(tests).join(", ")}`);
    process.exit(2);
}
fs.mkdirSync(options.out, { recursive: true });
const browser = await launch();
try {
    await tests[test](browser);
} catch (error) {
    check(false, `${test} threw`, error.stack || String(error));
} finally {
    await browser.close();
}
console.log(`${test}: ${passes} checks passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
