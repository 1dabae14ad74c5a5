// Saving, opening and repairing. Reading and repairing a file run in a worker made from the
// checker's script, so that a large file never holds up the page; a new file cancels them.
"use strict";

(() => {
    const { $, element, state, groupTotal, valuesOf, putInFields } = plumewakePage;

    // ---- The worker ----

    const workerGlue = "\nonmessage = async (event) => {\n" +
        "    await plumewake.ready;\n" +
        "    postMessage(plumewake.answer(event.data));\n" +
        "};\n";

    class Cancelled extends Error {}

    // The work of each lane that is still running: a new piece of work in a lane cancels the one
    // before it.
    const running = {};

    function inWorker(asked, lane) {
        if (running[lane]) {
            running[lane].cancel();
        }
        let worker;
        let url;
        try {
            url = URL.createObjectURL(new Blob([$("reader-script").textContent + workerGlue],
                { type: "text/javascript" }));
            worker = new Worker(url);
        } catch (error) {
            return plumewake.ready.then(() => plumewake.answer(asked));
        }
        return new Promise((resolve, reject) => {
            const done = () => {
                worker.terminate();
                URL.revokeObjectURL(url);
                if (running[lane] && running[lane].worker === worker) {
                    delete running[lane];
                }
            };
            running[lane] = { worker, cancel: () => {
                done();
                reject(new Cancelled("cancelled by a newer file"));
            } };
            worker.onmessage = (event) => {
                done();
                resolve(event.data);
            };
            worker.onerror = (event) => {
                event.preventDefault();
                done();
                reject(new Error(event.message || "the checker stopped"));
            };
            worker.postMessage(asked);
        });
    }

    const reason = (error) => (error && error.message ? error.message : String(error));

    // ---- Saving ----

    // The page hands the file to the browser, which tells it nothing of where it went or whether
    // it went at all: the status says only what the page knows.
    $("save").addEventListener("click", async () => {
        const status = $("save-status");
        const invalid = document.querySelector('main input[aria-invalid="true"]');
        if (invalid) {
            status.textContent = "Not saved: a field holds text the plug-in cannot read. Correct it first.";
            invalid.focus();
            return;
        }
        const values = new Float32Array(4 * groupTotal());
        state.groups.forEach((group, i) => values.set(valuesOf(group), 4 * i));
        values.set(state.rest, 4 * state.groups.length);
        let bytes;
        if (state.rest.length === 0) {
            bytes = plumewake.settingsBytes(state.control.value, values);
        } else {
            status.textContent = `Writing Plumewake.ini: ${groupTotal()} groups.`;
            try {
                bytes = (await inWorker({ kind: "save", control: state.control.value, values }, "save")).bytes;
            } catch (error) {
                if (!(error instanceof Cancelled)) { // else a later click is writing the file
                    status.textContent = `Not saved: ${reason(error)}.`;
                }
                return;
            }
        }
        try {
            const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
            const link = element("a", { href: url, download: "Plumewake.ini" });
            document.body.append(link);
            link.click();
            link.remove();
            setTimeout(() => URL.revokeObjectURL(url), 10000);
        } catch (error) {
            status.textContent = `Not saved: the browser refused the file (${reason(error)}).`;
            return;
        }
        status.textContent = "Plumewake.ini is made: your browser should now offer the file, or put it in its " +
            "downloads folder. Put it beside Plumewake.asi in the game's folder.";
    });

    // ---- Opening ----

    // What the plug-in makes of the file: its name's headline, where reading stopped, then the
    // checker's whole report.
    function stopLine(result) {
        if (result.stop && result.stop.at === "text") {
            return `Reading stops at line ${result.stop.line}, column ${result.stop.column}: ${result.stop.why}`;
        }
        return result.stop ? `Reading stops at the end of the file: ${result.stop.why}` : "";
    }

    // The repairs as a list, an item at a time: a file can need more of them than a call's
    // arguments hold.
    function changeList(changes) {
        const list = element("ul", { id: "repair-changes" });
        for (const change of changes) {
            list.append(element("li", {}, change));
        }
        return list;
    }

    // What the page says when the checker refuses a repair: its own words on why, and that the
    // file is the player's to correct.
    const refusalLine = (refusal) => element("p", { class: "stop", id: "repair-outcome" },
        `The page cannot repair this file: ${refusal} Correct it in Notepad, then open it again; your settings ` +
        "above are unchanged.");

    // The changes a repair made, or would make when it refuses, under a heading that says which.
    const changesPart = (repair) => repair.changes.length === 0 ? [] : [
        element("p", {}, repair.written ? "The repairs, in the file's order:" :
            "What a repair would change, in the file's order:"),
        changeList(repair.changes)];

    // A file the plug-in reads only in part never replaces the settings above: that would lose
    // what the player wrote. Repair is offered only where the checker would write the file or
    // needs the player's choice first, as a double-click on the checker offers it.
    function showOpened(file, bytes, result) {
        const whole = result.stop === null;
        const parts = [element("p", { class: whole ? "" : "stop", id: "open-stop" },
            `${result.headline}${whole ? "" : " " + stopLine(result)}`)];
        parts.push(element("pre", { class: "report", id: "open-text" }, result.report));
        if (whole) {
            putInFields(result);
            parts.push(element("p", { id: "open-kept" },
                "The settings above are now this file's, every number of it; saving writes them back cleanly."));
        } else {
            const groups = result.groupCount;
            const offered = result.repair.applies;
            parts.push(element("p", { id: "open-kept" },
                `Your settings above are unchanged: of this file the plug-in would keep only control ${result.control} ` +
                `and ${groups === 0 ? "no" : groups} colour group${groups === 1 || groups === 0 ? "" : "s"}, and the rest ` +
                "would be lost." + (offered ? " Repair turns what you wrote into a file the plug-in reads whole, and " +
                "shows each change first." : "")));
            if (offered) {
                const button = element("button", { type: "button", id: "repair" }, "Repair");
                button.addEventListener("click", () => repairOpened(file, bytes, button));
                parts.push(button, element("div", { id: "repair-report", role: "status", "aria-live": "polite" }));
            } else if (result.repair.refusal !== "") {
                parts.push(element("div", { id: "repair-report" }, ...changesPart(result.repair),
                    refusalLine(result.repair.refusal)));
            }
        }
        $("open-report").replaceChildren(...parts);
    }

    // The checker's question for each marked line with numbers, in its words, and a Repair that
    // takes the answers once every line has one.
    function askChoices(file, bytes, asked) {
        const choices = {};
        const button = element("button", { type: "button", id: "repair-chosen", disabled: true }, "Repair with these choices");
        const questions = asked.map((marked) => {
            const name = `choice-${marked.line}`;
            const answer = (keep, words) => {
                const input = element("input", { type: "radio", name, id: `${name}-${keep ? "keep" : "drop"}` });
                input.addEventListener("change", () => {
                    choices[marked.line] = keep;
                    button.disabled = Object.keys(choices).length < asked.length;
                });
                return element("label", { class: "choice" }, input, " ", words);
            };
            return element("fieldset", { id: name }, element("legend", {}, marked.about),
                ...(marked.keep === "" ? [] : [answer(true, marked.keep)]), answer(false, marked.drop));
        });
        button.addEventListener("click", () => repairOpened(file, bytes, button, { ...choices }));
        return [...questions, button];
    }

    async function repairOpened(file, bytes, button, choices) {
        const ticket = opening;
        const report = $("repair-report");
        const started = performance.now();
        const progress = () => report.replaceChildren(element("p", { id: "repair-progress" },
            `Repairing ${shown(file)} (${megabytes(bytes.length)}), ${Math.round((performance.now() - started) / 1000)} s ` +
            "so far; the page stays usable meanwhile."));
        progress();
        const ticking = setInterval(progress, 1000);
        button.disabled = true;
        let repair;
        try {
            repair = await inWorker({ kind: "repair", bytes, name: file.name, choices }, "open");
        } catch (error) {
            if (!(error instanceof Cancelled)) {
                report.replaceChildren(element("p", { class: "stop", id: "repair-outcome" },
                    `The repair stopped: ${reason(error)}. Your settings above are unchanged.`));
                button.disabled = false;
            }
            return;
        } finally {
            clearInterval(ticking);
        }
        if (ticket !== opening) {
            return;
        }
        const parts = changesPart(repair);
        if (!repair.written && repair.asked.length > 0) {
            parts.push(...askChoices(file, bytes, repair.asked));
        } else if (!repair.written) {
            parts.push(refusalLine(repair.refusal));
        } else {
            putInFields(repair.read);
            parts.push(element("p", { id: "repair-outcome" },
                "The repaired settings are above, with the preview and the log lines; Save writes them. " +
                "The repaired file, as the plug-in will read it:"),
            element("pre", { class: "report", id: "repair-text" }, repair.read.report));
        }
        report.replaceChildren(...parts);
        button.disabled = false;
    }

    // A file's name as every line of the page shows it: as the report escapes it.
    const shown = (file) => plumewake.shownName(file.name);

    function showProgress(text) {
        $("open-report").replaceChildren(element("p", { id: "open-progress" }, text));
    }

    function showFailure(text) {
        $("open-report").replaceChildren(element("p", { class: "stop", id: "open-stop" }, text));
    }

    const megabytes = (bytes) => (bytes / 1e6).toFixed(1) + " MB";

    // The file's bytes, a piece at a time, with the share loaded shown; null once a newer file
    // is opened.
    async function loadBytes(file, ticket) {
        if (!file.stream) {
            return new Uint8Array(await file.arrayBuffer());
        }
        const bytes = new Uint8Array(file.size);
        const pieces = file.stream().getReader();
        let loaded = 0;
        let shownAt = 0;
        for (let piece = await pieces.read(); !piece.done; piece = await pieces.read()) {
            if (ticket !== opening) {
                pieces.cancel();
                return null;
            }
            bytes.set(piece.value.subarray(0, Math.max(0, bytes.length - loaded)), loaded);
            loaded += piece.value.length;
            if (loaded - shownAt > 4e6) {
                shownAt = loaded;
                showProgress(`Loading ${shown(file)}: ${megabytes(loaded)} of ${megabytes(file.size)}`);
            }
        }
        return bytes.subarray(0, Math.min(loaded, bytes.length));
    }

    // What a file is when its first bytes say it is no text at all, such as an image or an
    // archive: what the page says instead of a report, since no player means such a file.
    const SIGNATURES = [
        ["\x89PNG\r\n\x1a\n", "a PNG image"], ["\xff\xd8\xff", "a JPEG image"], ["GIF87a", "a GIF image"],
        ["GIF89a", "a GIF image"], ["BM", "a BMP image", (b) => b.length > 14 && b[6] === 0 && b[7] === 0],
        ["RIFF", "a RIFF file (a WebP image, a WAV sound or an AVI video)"], ["%PDF-", "a PDF document"],
        ["PK\x03\x04", "a zip archive"], ["PK\x05\x06", "a zip archive"], ["\x1f\x8b", "a gzip archive"],
        ["7z\xbc\xaf\x27\x1c", "a 7-Zip archive"], ["Rar!\x1a\x07", "a RAR archive"], ["MZ", "a Windows program"],
        ["\x7fELF", "a program"], ["\x00\x00\x01\x00", "an icon"], ["OggS", "an Ogg sound or video"],
        ["ID3", "an MP3 sound"], ["\x1a\x45\xdf\xa3", "a video"],
    ];
    function notText(bytes) {
        for (const [signature, what, also] of SIGNATURES) {
            if (bytes.length >= signature.length &&
                [...signature].every((c, i) => bytes[i] === c.charCodeAt(0)) && (!also || also(bytes))) {
                return what;
            }
        }
        return "";
    }

    let opening = 0; // the latest file opened: an earlier one still being read is dropped

    async function openFile(file) {
        const ticket = ++opening;
        if (running.open) {
            running.open.cancel();
        }
        try {
            showProgress(`Loading ${shown(file)} (${megabytes(file.size)})`);
            const bytes = await loadBytes(file, ticket);
            if (ticket !== opening) {
                return;
            }
            const kind = notText(bytes);
            if (kind !== "") {
                showFailure(`${shown(file)} is not a text file but ${kind}, so it is no settings file: nothing was ` +
                    "changed. Plumewake.ini is plain text, such as the file this page saves.");
                return;
            }
            showProgress(`Reading ${shown(file)} as the plug-in does (${megabytes(bytes.length)})`);
            const result = await inWorker({ kind: "read", bytes, name: file.name }, "open");
            if (ticket === opening) {
                showOpened(file, bytes, result);
            }
        } catch (error) {
            if (ticket === opening && !(error instanceof Cancelled)) {
                showFailure(`${shown(file)} could not be opened: ${reason(error)}. Nothing was changed.`);
            }
        }
    }

    // Only one file is read: the note says which when more came at once.
    function openFirst(files) {
        const note = $("open-note");
        note.hidden = files.length < 2;
        note.textContent = files.length < 2 ? "" : `${files.length} files were given at once; the page reads only ` +
            `one, the first: ${shown(files[0])}. Open the others one at a time.`;
        if (files.length > 0) {
            openFile(files[0]);
        }
    }

    $("open").addEventListener("change", (event) => openFirst([...event.target.files]));
    const drop = $("drop");
    document.addEventListener("dragover", (event) => {
        event.preventDefault();
        drop.classList.add("over");
    });
    document.addEventListener("dragleave", (event) => {
        if (!event.relatedTarget) {
            drop.classList.remove("over");
        }
    });
    document.addEventListener("drop", (event) => {
        event.preventDefault();
        drop.classList.remove("over");
        openFirst(event.dataTransfer ? [...event.dataTransfer.files] : []);
    });

    plumewake.ready.then(plumewakePage.start, (error) => {
        $("open-report").replaceChildren(element("p", { class: "stop" },
            `This browser cannot run the page's checker: ${reason(error)}.`));
    });
})();
