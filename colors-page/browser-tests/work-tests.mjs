// The page's long work, off its main thread and cancelled by a newer file, and what it says of
// the files it is given and of saving.
import { check, dropFiles, fs, longestPause, openPage, options, path, watchPauses } from "./harness.mjs";

const group = "255 128 0 1.5\r\n";

// A repair of megabytes runs in the worker: the page keeps answering, shows that it is working,
// and then the repaired settings.
async function checkBigRepair(page) {
    const groups = 300000;
    const bytes = Buffer.from("\xEF\xBB\xBF86\r\n" + group.repeat(groups), "latin1");
    await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain", buffer: bytes });
    await page.waitForSelector("#repair", { timeout: 60000 });
    await watchPauses(page);
    await page.click("#repair");
    const progress = await page.textContent("#repair-report");
    await page.waitForSelector("#repair-outcome", { timeout: 60000 });
    const pause = await longestPause(page);
    check(pause < 1000, `a repair of ${bytes.length} bytes: no pause of the page over 1 s (longest ${Math.round(pause)} ms)`);
    check(progress.startsWith("Repairing Plumewake.ini"), "the repair says it is under way", progress.slice(0, 200));
    check((await page.textContent("#repair-text")).includes(`with ${groups} colour groups`),
        "the repaired file's report", (await page.textContent("#repair-text")).slice(0, 300));
}

// Worker counts kept by the page itself: made, and ended before they answered.
const countWorkers = (page) => page.evaluate(() => {
    const Made = window.Worker;
    window.workers = { made: 0, live: new Set() };
    window.Worker = class extends Made {
        constructor(...args) {
            super(...args);
            ++window.workers.made;
            window.workers.live.add(this);
            this.addEventListener("message", () => window.workers.live.delete(this));
        }

        terminate() {
            window.workers.live.delete(this);
            super.terminate();
        }
    };
});

// A file opened while a large one is still read: the large one's worker ends at once and only
// the newer file is reported.
async function checkCancel(page) {
    await countWorkers(page);
    const large = Buffer.from("86\r\n" + group.repeat(400000), "latin1");
    await page.setInputFiles("#open", { name: "large.ini", mimeType: "text/plain", buffer: large });
    await page.waitForFunction(() => document.querySelector("#open-progress")?.textContent.startsWith("Reading large.ini"),
        null, { timeout: 60000 });
    await page.setInputFiles("#open", { name: "Plumewake.ini", mimeType: "text/plain", buffer: Buffer.from("86\r\n1 2 3 4\r\n") });
    await page.waitForFunction(() => document.querySelector("#open-stop")?.textContent.startsWith("Plumewake.ini"));
    const workers = await page.evaluate(() => ({ made: window.workers.made, live: window.workers.live.size }));
    check(workers.made === 2 && workers.live === 0, "a newer file ends the earlier file's reading", JSON.stringify(workers));
    await page.waitForTimeout(500);
    check((await page.textContent("#open-stop")) === "Plumewake.ini: the plug-in uses the whole file.",
        "and only the newer file is reported", await page.textContent("#open-stop"));
}

// Several files dropped: the page says that it reads one, and which.
async function checkSeveralDropped(page) {
    await dropFiles(page, [["first.ini", Buffer.from("86\r\n1 2 3 4\r\n")], ["second.ini", Buffer.from("7\r\n")],
        ["third.ini", Buffer.from("8\r\n")]]);
    await page.waitForFunction(() => document.querySelector("#open-stop")?.textContent.startsWith("first.ini"));
    const note = await page.evaluate(() => document.querySelector("#open-note")?.textContent ?? "");
    check(await page.isVisible("#open-note") && note.includes("3 files were given at once") && note.includes("the first: first.ini"),
        "several dropped files: the page says it reads only the first, by name", note);
    await dropFiles(page, [["Plumewake.ini", Buffer.from("86\r\n1 2 3 4\r\n")]]);
    await page.waitForFunction(() => document.querySelector("#open-stop")?.textContent.startsWith("Plumewake.ini"));
    check(!(await page.isVisible("#open-note")), "one file dropped: no such note");
}

// Every name the page shows is escaped as the report escapes it, so that a name cannot turn the
// text around it (U+202E) or pass for another.
async function checkEscapedNames(page) {
    const names = [
        ["Plumewake\u202Eini.txt", "86\r\n1 2 3 4\r\n", "#open-stop", "Plumewake<E2><80><AE>ini.txt: the plug-in reads only"],
        ["picture\u202Egnp.png", "\x89PNG\r\n\x1a\n0000", "#open-stop", "picture<E2><80><AE>gnp.png is not a text file"],
        ["\u202E\u0007.ini", "86 x", "#open-stop", "<E2><80><AE><07>.ini: the plug-in reads only"],
    ];
    for (const [name, content, where, wanted] of names) {
        await page.setInputFiles("#open", { name, mimeType: "text/plain", buffer: Buffer.from(content, "latin1") });
        await page.waitForFunction((wanted) => document.querySelector("#open-stop")?.textContent.startsWith(wanted), wanted)
            .catch(() => {});
        const shown = await page.textContent("#open-report");
        check(shown.startsWith(wanted) && !/[\u202E\u0007]/.test(shown), `the name ${JSON.stringify(name)} shown escaped`,
            shown.slice(0, 200));
    }
}

// The browser says nothing of where a download went, or whether it went: neither does the page.
async function checkSaveWording(page) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
    await download.saveAs(path.join(options.out, "saved.ini"));
    const status = await page.textContent("#save-status");
    check(!status.startsWith("Saved") && status.includes("your browser should now offer the file"),
        "Save says what the page knows", status);
}

async function testWork(browser) {
    const { page, errors } = await openPage(browser);
    await checkBigRepair(page);
    await checkCancel(page);
    await checkSeveralDropped(page);
    await checkEscapedNames(page);
    await checkSaveWording(page);
    check(errors.length === 0, "no error on the page", errors.join("\n"));
    fs.rmSync(path.join(options.out, "saved.ini"), { force: true });
}

export default { work: testWork };
