// The shared tables of cases and repairs and the generated files, through the page's checker
// and through the native checker and reader, byte for byte; and a file of millions of groups.
import { execFileSync } from "node:child_process";

import { bitsOf, check, fs, openPage, options, path, readCases, longestPause, readInPage, sameFloat, seeded, watchPauses } from "./harness.mjs";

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
    const random = seeded(20261218);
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

// ---- The shared table of repairs ----

async function testRepairs(browser) {
    const { page, errors } = await openPage(browser);
    const names = fs.readdirSync(options.repairs).filter((f) => f.endsWith(".ini")).map((f) => f.slice(0, -4)).sort();
    for (const name of names) {
        const row = path.join(options.repairs, name);
        const got = await page.evaluate((bytes) => {
            const repaired = plumewake.repair(bytes);
            return { ...repaired, bytes: plumewake.latin1(repaired.bytes), lost: plumewake.lostNumber(bytes, repaired.bytes) };
        }, fs.readFileSync(row + ".ini", "latin1"));
        const changes = got.changes.map((c) => c + "\n").join("") + (got.written ? "" : got.refusal + "\n");
        const wanted = fs.readFileSync(row + ".changes", "utf8");
        check(!got.written || got.lost === "", `repair ${name}: every number kept`, got.lost);
        check(changes === wanted, `repair ${name}: the changes`, `--- page ---\n${changes}--- expected ---\n${wanted}`);
        const repaired = fs.existsSync(row + ".repaired") ? fs.readFileSync(row + ".repaired", "latin1") : null;
        check(got.written === (repaired !== null) && (repaired === null || got.bytes === repaired),
            `repair ${name}: the repaired bytes`, `page: ${JSON.stringify(got.written && got.bytes)}\nexpected: ${JSON.stringify(repaired)}`);
    }
    check(names.length >= 15, `the table of repairs holds the rows (${names.length} run)`);

    // Rows that ask the player about marked numbers, repaired with each answer the page offers:
    // every line kept as colours, and every line dropped as a note.
    const answered = await page.evaluate((files) => files.flatMap(([name, bytes]) => {
        const lines = plumewake.repair(bytes).asked.map((marked) => marked.line);
        return lines.length === 0 ? [] : [true, false].map((keep) => {
            const choices = Object.fromEntries(lines.map((line) => [line, keep]));
            const repaired = plumewake.repair(bytes, choices);
            return { name, keep, written: repaired.written, asked: repaired.asked.length,
                lost: plumewake.lostNumber(bytes, repaired.bytes, choices) };
        });
    }), names.map((name) => [name, fs.readFileSync(path.join(options.repairs, name + ".ini"), "latin1")]));
    for (const got of answered) {
        check(got.written && got.asked === 0 && got.lost === "", `repair ${got.name}, every marked line ` +
            `${got.keep ? "kept as colours" : "dropped as a note"}: written, keeping every number`, JSON.stringify(got));
    }
    check(answered.length >= 4, `rows that ask the player, repaired with the answers (${answered.length})`);

    // Files far beyond what a player writes, as the checker's tests repair them: a Ctrl-Z before each
    // of 100,000 numbers, once placed by a scan from the start, and a comment of a megabyte.
    const hostile = await page.evaluate(() => {
        const many = plumewake.repair("86" + "\x1A 1\x1A 2\x1A 3\x1A 4".repeat(25000));
        const comment = plumewake.repair("86 1 2 3 4 ;" + "x".repeat(1000000) + "\n");
        return { written: many.written, count: many.changes.length, last: many.changes[many.changes.length - 1],
            comment: comment.changes.join("\n") };
    });
    // The words are the C++'s, pinned by its own test; here, that the page's build places and shortens alike.
    check(hostile.written && hostile.count === 100000 && hostile.last.startsWith("line 1, column 200001: "),
        "repair: 100,000 Ctrl-Z bytes, each placed", JSON.stringify(hostile).slice(0, 400));
    check(hostile.comment.startsWith("line 1, column 12: ") && hostile.comment.endsWith('"... (1000001 bytes in all)') &&
        hostile.comment.length < 200,
        "repair: a comment of a megabyte, shortened", hostile.comment.slice(0, 400));

    // Generated files, repaired by the page and by the checker: the same changes, the same bytes.
    const pieces = ["86", "0", "255", "1.5", "-", "+", ".", "e", " ", " ", "\r\n", "\n", "\t", "0x56", "0x", "#FF0000",
        "#ff", "1,5", ",", '"', "'", ";", "#", "//", "[", "]", "=", ":", "toggle", "r", "FF", "\xEF\xBB\xBF",
        "\xC2\xA0", "\xA0", "\xE3\x80\x80", "\xEF\xBC\x98", "\xEF\xBC\x8E", "\xEF\xBC\x8D", "\x1A", "\0",
        "{\\rtf", "2147483648", "3.5e38", "\xFF\xFE", "\xC3"];
    const random = seeded(20261219);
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
        const got = plumewake.repair(bytes);
        const lost = got.written ? plumewake.lostNumber(bytes, got.bytes) : "";
        return { lost, text: got.changes.map((c) => c + "\n").join("") + (got.written
            ? "repaired " + Array.from(got.bytes, (b) => b.toString(16).padStart(2, "0")).join("") + "\n"
            : "nothing written: " + got.refusal + "\n") };
    }), generated);
    let differ = 0;
    let written = 0;
    let losing = 0;
    let undecoded = 0;
    generated.forEach((text, i) => {
        const file = path.join(options.out, "generated.ini");
        fs.writeFileSync(file, Buffer.from(text, "latin1"));
        const checker = execFileSync(options["repair-print"], [file], { encoding: "utf8" });
        const got = pageRepairs[i];
        written += checker.includes("\nrepaired ") || checker.startsWith("repaired ") ? 1 : 0;
        if (checker !== got.text && ++differ <= 3) {
            check(false, `generated file ${JSON.stringify(text)}`, `page:\n${got.text}checker:\n${checker}`);
        }
        if (got.lost !== "" && ++losing <= 3) {
            check(false, `generated file ${JSON.stringify(text)}: a number lost`, `${got.lost}\n${got.text}`);
        }
        // A byte that is not UTF-8 is shown as <NN>, never as a character that stands for no byte.
        if (got.text.includes("\uFFFD") && ++undecoded <= 3) {
            check(false, `generated file ${JSON.stringify(text)}: a byte shown as no character`, got.text);
        }
    });
    check(differ === 0, `the page and the checker repair ${generated.length} generated files alike (${differ} differ)`);
    check(losing === 0, `every generated file the page repairs keeps every number (${losing} lose one)`);
    check(undecoded === 0, `the page's repair words show every byte (${undecoded} do not)`);
    check(written >= 20, `generated files that a repair writes (${written})`);
    console.log(`${written} of ${generated.length} generated files repaired alike by the page and the checker`);
    check(errors.length === 0, "no error on the page", errors.join("\n"));
    console.log(`${names.length} repairs of ${options.repairs} run in the page`);
}

// ---- A file of millions of groups ----

// 50 MB of valid groups: the page goes on answering while the file is read, then reports it with
// the first groups editable and the others summarised, and saves every group back. The drop's
// way in is the open test's; here the size counts, with the times of the open and the save.
async function testLarge(browser) {
    const { page, errors } = await openPage(browser);
    const groups = 3333334;
    const file = path.join(options.out, "large.ini");
    const line = "255 128 0 1.5\r\n";
    fs.writeFileSync(file, "86\r\n" + line.repeat(groups), "latin1");
    const size = fs.statSync(file).size;
    check(size > 50e6, `the generated file holds ${size} bytes`);

    await watchPauses(page);
    let started = performance.now();
    await page.setInputFiles("#open", file);
    await page.waitForFunction((groups) => document.querySelector("#open-text") &&
        document.querySelector("#open-text").textContent.includes(`with ${groups} colour groups`), groups,
        { timeout: 240000 });
    const opened = (performance.now() - started) / 1000;
    const pause = await longestPause(page);
    check(pause < 3000, `the page never stops answering for long (longest pause ${Math.round(pause)} ms)`);
    const report = await page.textContent("#open-text");
    check(report.includes(`(and ${groups - 100} more, one for each colour group not listed below)`) &&
        report.includes(`And ${groups - 100} more colour groups, not listed.`) && report.length < 20000,
        "the report lists the first hundred groups and says how many more", report.slice(0, 400));
    check(await page.$$eval("#groups > li", (items) => items.length) === 16, "sixteen editable rows");
    const more = await page.textContent("#more-groups");
    check(more.includes(`And ${groups - 16} more groups`), "the other groups summarised", more);

    // Saved, it is the very file opened: the page writes each number as the file did.
    started = performance.now();
    const [download] = await Promise.all([page.waitForEvent("download", { timeout: 240000 }), page.click("#save")]);
    const saved = path.join(options.out, "large-saved.ini");
    await download.saveAs(saved);
    const savedIn = (performance.now() - started) / 1000;
    check(fs.readFileSync(saved).equals(fs.readFileSync(file)), "the saved file holds every group, byte for byte");
    check(errors.length === 0, "no error on the page", errors.join("\n"));
    console.log(`opened ${size} bytes in ${opened.toFixed(2)} s, saved in ${savedIn.toFixed(2)} s`);
    fs.rmSync(file);
    fs.rmSync(saved);
}

export default { cases: testCases, repairs: testRepairs, large: testLarge };
