// The colour page in the system's Chromium, headless, as a player uses it.
// Usage: node page-test.mjs TEST --page Plumewake-colors.html --modules FOLDER --cases FOLDER
//            --repairs FOLDER --read-back plumewake-read-back --repair-print plumewake-repair-print
//            --out FOLDER [--chromium PATH]
// TEST: one of the tests below. Prints one line per check; exit status 1 when any check fails.
import { check, counts, fs, launch, options, test } from "./harness.mjs";
import tableTests from "./table-tests.mjs";
import uiTests from "./ui-tests.mjs";
import workTests from "./work-tests.mjs";

const tests = { ...tableTests, ...uiTests, ...workTests };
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
console.log(`${test}: ${counts.passes} checks passed, ${counts.failures} failed`);
process.exit(counts.failures ? 1 : 0);
