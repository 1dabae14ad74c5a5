// The page as a player uses it: composing, saving, opening, the preview and working offline.
import { execFileSync } from "node:child_process";

import { bitsOf, check, fromThePage, fs, openPage, options, pageUrl, path, readCases } from "./harness.mjs";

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
    const text = await page.evaluate((values) =>
        plumewake.latin1(plumewake.settingsBytes(7, [...values.slice(0, 8), values[8], 0, 0, 0])), tricky);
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
    // (Full-width and curly characters are listed as typed, never one byte per character.)
    for (const name of ["bom", "comment-first", "key-names-without-digits", "utf-16", "full-width", "curly-quotes"]) {
        const row = path.join(options.repairs, name);
        const before = JSON.stringify(await fieldValues(page));
        await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain", buffer: fs.readFileSync(row + ".ini") });
        await page.waitForSelector("#repair");
        check(JSON.stringify(await fieldValues(page)) === before, `${name}: open keeps the settings above`);
        await page.click("#repair");
        await page.waitForSelector("#repair-outcome");
        const changes = await page.$$eval("#repair-changes li", (items) => items.map((item) => item.textContent));
        const wanted = fs.readFileSync(row + ".changes", "utf8").split("\n").filter((l) => l !== "");
        check(JSON.stringify(changes) === JSON.stringify(wanted),
            `${name}: the repairs listed`, changes.join("\n"));
        const saved = path.join(options.out, `repaired-${name}.ini`);
        const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
        await download.saveAs(saved);
        const readBack = execFileSync(options["read-back"], [saved], { encoding: "utf8" });
        const expected = execFileSync(options["read-back"], [row + ".repaired"], { encoding: "utf8" });
        check(readBack === expected && readBack.includes("\ngroup "), `${name}: saved after the repair, the control id and every group kept`,
            `read back:\n${readBack}expected:\n${expected}`);
    }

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

// ---- Repairing: offered where it applies, the player's choice, the checker's words ----

// Rows the checker refuses with no choice to offer: the page offers no Repair, keeps the settings
// above, and gives the checker's reason and the changes it would have made, as typed.
async function checkRefused(page) {
    const empty = path.join(options.out, "empty.ini");
    fs.writeFileSync(empty, "");
    const rows = ["blank", "only-a-comment", "missing-number", "emoji", "numbered-list-uneven"]
        .map((name) => [name, path.join(options.repairs, name + ".ini")]);
    for (const [name, row] of [["no byte at all", empty], ...rows]) {
        await page.fill("#control", "7");
        const kept = await fieldValues(page);
        await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain", buffer: fs.readFileSync(row) });
        await page.waitForSelector("#repair-outcome");
        const native = execFileSync(options["repair-print"], [row], { encoding: "utf8" }).split("\n").slice(0, -1);
        const refusal = native.pop().replace(/^nothing written: /, "");
        const said = await page.textContent("#repair-outcome");
        check(said === `The page cannot repair this file: ${refusal} Correct it in Notepad, then open it again; ` +
            "your settings above are unchanged.", `${name}: the checker's reason, and what to do`, said);
        const changes = await page.$$eval("#repair-changes li", (items) => items.map((item) => item.textContent));
        check(JSON.stringify(changes) === JSON.stringify(native), `${name}: the changes a repair would make`, changes.join("\n"));
        check(!(await page.$("#repair")) && !(await page.textContent("#open-kept")).includes("Repair"),
            `${name}: no Repair offered`, await page.textContent("#open-kept"));
        check(await page.inputValue("#control") === "7" && JSON.stringify(await fieldValues(page)) === JSON.stringify(kept),
            `${name}: the settings above kept`);
    }
    fs.rmSync(empty);
}

// Marked numbers: the page asks each line's choice in the checker's words, repairs with the
// answers, and the saved file holds what was chosen.
async function checkChoices(page) {
    const rows = [
        ["marked-colours", { 2: true, 3: false }, [[255, 0, 0, 1.5]]],
        ["marked-colours", { 2: true, 3: true }, [[255, 0, 0, 1.5], [0, 0, 255, 1.5]]],
        ["marked-colours", { 2: false, 3: true }, [[0, 0, 255, 1.5]]],
        ["comment-holds-colours", { 1: true }, [[255, 0, 0, 1.5], [0, 0, 255, 1.5]]],
    ];
    for (const [name, choices, groups] of rows) {
        const row = path.join(options.repairs, name);
        const label = `${name} ${JSON.stringify(choices)}`;
        await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain", buffer: fs.readFileSync(row + ".ini") });
        await page.waitForSelector("#repair");
        await page.click("#repair");
        await page.waitForSelector("#repair-chosen");
        // The words are the checker's own: its refusal offers the same choice, a line each.
        const offered = fs.readFileSync(row + ".changes", "utf8").split("\n");
        const asked = await page.$$eval("#repair-report fieldset", (sets) => sets.map((set) => set.querySelector("legend")
            .textContent + " Choose: " + [...set.querySelectorAll("label")].map((l) => l.textContent.trim()).join(", or ") + "."));
        check(asked.length === Object.keys(choices).length && asked.every((q) => offered.includes(q)),
            `${label}: each marked line asked in the checker's words`, asked.join("\n"));
        const lines = Object.keys(choices);
        for (const [i, line] of lines.entries()) {
            check(await page.isDisabled("#repair-chosen"), `${label}: no repair before line ${line} is answered`);
            await page.check(`#choice-${line}-${choices[line] ? "keep" : "drop"}`);
            check(i < lines.length - 1 || !(await page.isDisabled("#repair-chosen")), `${label}: answered, Repair can run`);
        }
        await page.click("#repair-chosen");
        await page.waitForSelector("#repair-outcome");
        const numbers = groups.map((g) => g.map(String));
        check(JSON.stringify(await fieldValues(page)) === JSON.stringify(numbers), `${label}: the chosen groups above`,
            JSON.stringify(await fieldValues(page)));
        const saved = path.join(options.out, "chosen.ini");
        const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
        await download.saveAs(saved);
        const readBack = execFileSync(options["read-back"], [saved], { encoding: "utf8" });
        const wanted = ["control 86", ...groups.map((g) => "group " + g.map(bitsOf).join(" "))].join("\n") + "\n";
        check(readBack === wanted, `${label}: saved, the plug-in reads what was chosen`, readBack);
        fs.rmSync(saved);
    }
}

async function testRepairing(browser) {
    const { page, errors } = await openPage(browser);
    await checkRefused(page);
    await checkChoices(page);
    check(errors.length === 0, "no error on the page", errors.join("\n"));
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
    const others = requests.filter((url) => !fromThePage(url));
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

export default { compose: testCompose, open: testOpen, repairing: testRepairing, preview: testPreview, offline: testOffline };
