// What every test of the colour page shares: the command line, the checks and their count, the
// browser, the page opened with its requests and errors recorded, and the tables of cases.
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";

export { fs, path };

const [test, ...rest] = process.argv.slice(2);
export { test };
export const options = {};
for (let i = 0; i < rest.length; i += 2) {
    options[rest[i].replace(/^--/, "")] = rest[i + 1];
}
const { chromium } = createRequire(path.join(path.resolve(options.modules), "package.json"))("playwright-core");
export const pageUrl = pathToFileURL(path.resolve(options.page)).href;

export const counts = { failures: 0, passes: 0 };
export function check(ok, what, detail = "") {
    if (ok) {
        ++counts.passes;
    } else {
        ++counts.failures;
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
export async function launch() {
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
export async function openPage(browser, viewport = { width: 1000, height: 900 }) {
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
    await page.evaluate(() => plumewake.ready);
    return { context, page, requests, errors };
}

// ---- The shared table of cases ----

export function readCases(folder) {
    const cases = [];
    for (const file of fs.readdirSync(folder).filter((f) => f.endsWith(".expected")).sort()) {
        const name = file.slice(0, -".expected".length);
        const text = fs.readFileSync(path.join(folder, file), "utf8");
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

export const bitsOf = (value) => new Uint32Array(new Float32Array([value]).buffer)[0].toString(16).padStart(8, "0");

export const sameFloat = (text, value) => Object.is(Math.fround(Number(text)), value);

// The file chooser's way: a File from the bytes, read back as an ArrayBuffer, then the reader.
export async function readInPage(page, bytes, name) {
    return page.evaluate(async ({ bytes, name }) => {
        const file = new File([new Uint8Array(bytes)], name);
        return plumewake.read(new Uint8Array(await file.arrayBuffer()), name);
    }, { bytes: [...bytes], name });
}

// The same generated files on every run.
export function seeded(seed) {
    return (n) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % n;
    };
}

// Every request the page makes, a fetch or a worker, comes from the page itself.
export const fromThePage = (url) => url === pageUrl || url.startsWith("blob:");

// The longest pause between two timer ticks of the page's main thread, from watchPauses on to
// longestPause: how long the page stopped answering a player.
export const watchPauses = (page) => page.evaluate(() => {
    window.longestPause = 0;
    let last = performance.now();
    window.ticking = setInterval(() => {
        const now = performance.now();
        window.longestPause = Math.max(window.longestPause, now - last);
        last = now;
    }, 20);
});
export const longestPause = (page) => page.evaluate(() => {
    clearInterval(window.ticking);
    return window.longestPause;
});

// Files dropped on the page at once, each [name, bytes].
export async function dropFiles(page, files) {
    const transfer = await page.evaluateHandle((files) => {
        const data = new DataTransfer();
        for (const [name, bytes] of files) {
            data.items.add(new File([new Uint8Array(bytes)], name, { type: "text/plain" }));
        }
        return data;
    }, files.map(([name, bytes]) => [name, [...bytes]]));
    await page.dispatchEvent("#drop", "drop", { dataTransfer: transfer });
}
