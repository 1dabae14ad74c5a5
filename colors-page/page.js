// The composer, the preview, saving and opening. The state is the control id and the groups,
// each number kept as the text typed and the 32-bit value the plug-in would read from it.
"use strict";

(() => {
    const $ = (id) => document.getElementById(id);
    const SVG = "http://www.w3.org/2000/svg";
    const CHANNELS = ["Red", "Green", "Blue"];
    const MAX_DRAWN = 8;
    // Editable rows: more exhaust bones than a vehicle has. Groups after them are kept as read,
    // four values to a group, so that a file of millions of groups stays quick to edit.
    const EDITABLE = 16;
    const LOG_SHOWN = 100;

    const state = {
        control: { text: "86", value: 86 },
        groups: [],
        rest: new Float32Array(0),
    };
    const groupTotal = () => state.groups.length + state.rest.length / 4;
    let nextId = 1;

    const boneName = (index) => (index === 0 ? "exhaust" : "exhaust_" + (index + 1));
    const valuesOf = (group) => group.numbers.map((n) => n.value);

    function makeGroup(values) {
        return {
            id: nextId++,
            numbers: values.map((v) => ({ text: plumewake.shortestText(v), value: Math.fround(v) })),
        };
    }

    // ---- Composer ----

    function element(tag, props = {}, ...children) {
        const node = document.createElement(tag);
        for (const [key, value] of Object.entries(props)) {
            if (key === "class") {
                node.className = value;
            } else if (key in node && !key.startsWith("aria")) {
                node[key] = value;
            } else {
                node.setAttribute(key, value);
            }
        }
        node.append(...children);
        return node;
    }

    function hexColor(values) {
        return "#" + values.slice(0, 3)
            .map((v) => Math.round(Math.min(255, Math.max(0, v))).toString(16).padStart(2, "0"))
            .join("");
    }

    function renderGroups() {
        const list = $("groups");
        const focused = document.activeElement && document.activeElement.id;
        list.replaceChildren();
        state.groups.forEach((group, index) => list.append(groupItem(group, index)));
        $("no-groups").hidden = state.groups.length > 0;
        const more = state.rest.length / 4;
        $("more-groups").hidden = more === 0;
        $("more-groups").textContent = more === 0 ? "" : `And ${more} more groups from the opened file, from ` +
            `group ${EDITABLE + 1} on: a press stops at the first exhaust bone the vehicle lacks, long before ` +
            "these, so they are not shown for editing. Saving keeps them as they were read.";
        $("add-group").disabled = more > 0;
        if (focused && $(focused)) {
            $(focused).focus();
        }
        update();
    }

    function groupItem(group, index) {
        const id = (part) => `g${group.id}-${part}`;
        const numberField = (slot, label) => {
            const input = element("input", {
                id: id("n" + slot), type: "text", inputmode: "decimal", autocomplete: "off",
                spellcheck: false, value: group.numbers[slot].text,
            });
            input.addEventListener("input", () => typed(group, slot, input));
            input.addEventListener("change", () => settle(group, slot, input));
            return input;
        };
        const picker = element("input", { id: id("picker"), type: "color", value: hexColor(valuesOf(group)) });
        picker.addEventListener("input", () => {
            const hex = picker.value;
            for (let c = 0; c < 3; ++c) {
                const v = parseInt(hex.slice(1 + 2 * c, 3 + 2 * c), 16);
                group.numbers[c] = { text: String(v), value: v };
                $(id("n" + c)).value = String(v);
            }
            showErrors(group);
            update();
        });
        const slider = element("input", {
            id: id("slider"), type: "range", min: "0", max: "5", step: "0.1",
            value: String(Math.min(5, Math.max(0, group.numbers[3].value))),
        });
        slider.addEventListener("input", () => {
            const v = Math.fround(Number(slider.value));
            group.numbers[3] = { text: plumewake.shortestText(v), value: v };
            $(id("n3")).value = group.numbers[3].text;
            showErrors(group);
            update();
        });

        const channelFields = CHANNELS.map((name, c) =>
            element("div", { class: "number" },
                element("label", { htmlFor: id("n" + c) }, name), numberField(c, name)));
        const last = state.groups.length - 1;
        const button = (label, text, action, disabled) => {
            const b = element("button", { type: "button", class: "quiet", id: id(label) }, text);
            b.setAttribute("aria-label", `${text} group ${index + 1}`);
            b.disabled = disabled;
            b.addEventListener("click", action);
            return b;
        };
        const fieldset = element("fieldset", { class: "group" },
            element("legend", {}, `Group ${index + 1} \u2192 bone `, element("code", { id: id("bone") }, boneName(index))),
            element("div", { class: "row" },
                element("div", { class: "picker" },
                    element("label", { htmlFor: id("picker") }, "Colour"), picker),
                ...channelFields,
                element("div", { class: "scale" },
                    element("label", { htmlFor: id("n3") }, "Scale"),
                    element("div", {}, slider, numberField(3, "Scale")))),
            element("p", { class: "error", id: id("error"), hidden: true }),
            element("div", { class: "actions" },
                button("up", "Move up", () => move(index, -1), index === 0),
                button("down", "Move down", () => move(index, 1), index === last),
                button("remove", "Remove", () => remove(index), false)));
        slider.setAttribute("aria-label", `Scale slider, group ${index + 1}`);
        slider.setAttribute("aria-controls", id("n3"));
        fieldset.setAttribute("aria-describedby", id("error"));
        showErrors(group, fieldset);
        return element("li", { id: id("item") }, fieldset);
    }

    // Marks the group's fields that hold text the plug-in cannot read, and says why once.
    function showErrors(group, scope = document) {
        let invalid = false;
        group.numbers.forEach((number, slot) => {
            scope.querySelector(`#g${group.id}-n${slot}`).setAttribute("aria-invalid", number.invalid ? "true" : "false");
            invalid = invalid || Boolean(number.invalid);
        });
        const error = scope.querySelector(`#g${group.id}-error`);
        error.hidden = !invalid;
        error.textContent = invalid
            ? "The plug-in cannot read this as a number: write digits with an optional sign, " +
              "point and exponent, such as 255, -10, 1.5 or 2.5e2 (at most about 3.4e38)."
            : "";
    }

    // A number typed: the value follows when the plug-in reads the whole text as one float.
    function typed(group, slot, input) {
        const value = plumewake.wholeFloat(input.value);
        const valid = value !== null;
        if (valid) {
            group.numbers[slot] = { text: input.value, value };
            const picker = $(`g${group.id}-picker`);
            picker.value = hexColor(valuesOf(group));
            if (slot === 3) {
                $(`g${group.id}-slider`).value = String(Math.min(5, Math.max(0, value)));
            }
        } else {
            group.numbers[slot] = { text: input.value, value: group.numbers[slot].value, invalid: true };
        }
        showErrors(group);
        update();
    }

    // Leaving a number: it is written as the file will hold it.
    function settle(group, slot, input) {
        const number = group.numbers[slot];
        if (!number.invalid) {
            number.text = plumewake.shortestText(number.value);
            input.value = number.text;
        }
    }

    function move(index, step) {
        const [group] = state.groups.splice(index, 1);
        state.groups.splice(index + step, 0, group);
        renderGroups();
        const target = $(`g${group.id}-${step < 0 ? "up" : "down"}`);
        (target && !target.disabled ? target : $(`g${group.id}-remove`)).focus();
    }

    function remove(index) {
        state.groups.splice(index, 1);
        if (state.rest.length > 0) {
            state.groups.push(makeGroup(Array.from(state.rest.subarray(0, 4))));
            state.rest = state.rest.slice(4);
        }
        renderGroups();
        const next = state.groups[Math.min(index, state.groups.length - 1)];
        (next ? $(`g${next.id}-remove`) : $("add-group")).focus();
    }

    $("add-group").addEventListener("click", () => {
        const palette = [[255, 0, 0, 1.5], [0, 0, 255, 1.5], [0, 200, 80, 1.5], [255, 200, 0, 1.5], [160, 60, 220, 1.5]];
        const group = makeGroup(palette[state.groups.length % palette.length]);
        state.groups.push(group);
        renderGroups();
        $(`g${group.id}-n0`).focus();
    });

    const controlInput = $("control");
    controlInput.addEventListener("input", () => {
        const value = plumewake.wholeInt(controlInput.value);
        state.control = value === null
            ? { text: controlInput.value, value: state.control.value, invalid: true }
            : { text: controlInput.value, value };
        controlInput.setAttribute("aria-invalid", value === null ? "true" : "false");
        const error = $("control-error");
        error.hidden = value !== null;
        error.textContent = value === null
            ? "The control id must be a whole number from -2147483648 to 2147483647, such as 86." : "";
        update();
    });
    controlInput.addEventListener("change", () => {
        if (!state.control.invalid) {
            state.control.text = String(state.control.value);
            controlInput.value = state.control.text;
        }
    });

    // ---- Preview ----

    function svg(tag, attributes) {
        const node = document.createElementNS(SVG, tag);
        for (const [key, value] of Object.entries(attributes)) {
            node.setAttribute(key, value);
        }
        return node;
    }

    function drawPreview() {
        const drawing = $("preview");
        const parts = [];
        const defs = svg("defs", {});
        const sky = svg("linearGradient", { id: "sky", x1: "0", y1: "0", x2: "0", y2: "1" });
        sky.append(svg("stop", { offset: "0", "stop-color": "#9cc3e6" }), svg("stop", { offset: "1", "stop-color": "#e3eef7" }));
        defs.append(sky);
        parts.push(defs, svg("rect", { x: 0, y: 0, width: 640, height: 300, fill: "url(#sky)" }));
        parts.push(svg("rect", { x: 0, y: 238, width: 640, height: 62, fill: "#59606b" }));
        for (let x = 10; x < 640; x += 80) {
            parts.push(svg("rect", { x, y: 266, width: 40, height: 5, fill: "#d9d3bf" }));
        }
        // The vehicle, facing right, its exhausts at the rear bumper on the left.
        parts.push(svg("path", {
            d: "M250 222 L250 176 Q252 160 272 156 L330 150 Q352 118 392 112 L478 110 Q512 112 536 146 " +
               "L584 156 Q606 162 608 184 L608 222 Z",
            fill: "#2f4d7a", stroke: "#1b2c47", "stroke-width": 3,
        }));
        parts.push(svg("path", { d: "M350 150 Q366 124 396 121 L432 120 L432 150 Z", fill: "#cfe3f3", stroke: "#1b2c47", "stroke-width": 2 }));
        parts.push(svg("path", { d: "M444 120 L476 120 Q502 122 520 150 L444 150 Z", fill: "#cfe3f3", stroke: "#1b2c47", "stroke-width": 2 }));
        parts.push(svg("rect", { x: 590, y: 170, width: 16, height: 10, rx: 3, fill: "#f5e6a3" }));
        parts.push(svg("rect", { x: 252, y: 172, width: 12, height: 12, rx: 2, fill: "#c2413b" }));
        for (const cx of [318, 540]) {
            parts.push(svg("circle", { cx, cy: 222, r: 27, fill: "#1c1f24" }));
            parts.push(svg("circle", { cx, cy: 222, r: 12, fill: "#a9b0ba" }));
        }

        const drawn = state.groups.slice(0, MAX_DRAWN);
        const spacing = drawn.length > 1 ? Math.min(9, 34 / (drawn.length - 1)) : 0;
        const trails = svg("g", { id: "trails" });
        const pipes = svg("g", {});
        drawn.forEach((group, i) => {
            const [r, g, b, scale] = valuesOf(group);
            const y = 196 + i * spacing - ((drawn.length - 1) * spacing) / 2 + 6;
            pipes.append(svg("rect", { x: 238, y: y - 3.5, width: 16, height: 7, rx: 2, fill: "#7c848f", stroke: "#3a3f47", "stroke-width": 1 }));
            const size = Math.min(Math.abs(scale), 5);
            if (size === 0) {
                return;
            }
            const color = hexColor([r, g, b]);
            const trail = svg("g", { "data-group": i + 1, fill: color });
            for (let j = 15; j >= 0; --j) {
                const radius = (2.6 + j * 1.25) * (0.45 + size * 0.37);
                const cx = 234 - j * (5 + size * 3) - radius * 0.6;
                const cy = y - j * j * 0.16 * (0.6 + size * 0.25);
                trail.append(svg("circle", { cx, cy, r: radius, "fill-opacity": j < 4 ? 1 : Math.max(0.12, 1 - (j - 3) * 0.075) }));
            }
            trails.append(trail);
        });
        parts.push(trails, pipes);
        if (groupTotal() > MAX_DRAWN) {
            const note = svg("text", { x: 620, y: 40, "text-anchor": "end", "font-size": 16, fill: "#1d2330" });
            note.textContent = `+${groupTotal() - MAX_DRAWN} more groups not drawn`;
            parts.push(note);
        }
        drawing.replaceChildren(...parts);
        const total = groupTotal();
        const described = total === 0
            ? "A vehicle with no smoke: there is no colour group."
            : `A vehicle with ${total} smoke trail${total === 1 ? "" : "s"}: ` +
              state.groups.map((g, i) => `${boneName(i)} ${hexColor(valuesOf(g))} at scale ${g.numbers[3].text}`).join("; ") +
              (total > state.groups.length ? `; and ${total - state.groups.length} more` : "") + ".";
        $("preview-caption").textContent = described;
    }

    function update() {
        state.groups.forEach((group, i) => {
            const bone = $(`g${group.id}-bone`);
            if (bone) {
                bone.textContent = boneName(i);
            }
        });
        drawPreview();
        const shown = state.groups.map(valuesOf)
            .concat(plumewake.groupsOf(state.rest, 0, Math.max(0, Math.min(state.rest.length / 4, LOG_SHOWN - state.groups.length))));
        const lines = plumewake.startUpLogLines(state.control.value, shown);
        if (groupTotal() > shown.length) {
            lines.push(`(and ${groupTotal() - shown.length} more, one for each colour group)`);
        }
        $("log").textContent = lines.join("\n");
    }

    // ---- Saving ----

    $("save").addEventListener("click", async () => {
        const status = $("save-status");
        const invalid = document.querySelector('main input[aria-invalid="true"]');
        if (invalid) {
            status.textContent = "Not saved: a field holds text the plug-in cannot read. Correct it first.";
            invalid.focus();
            return;
        }
        let bytes;
        if (state.rest.length === 0) {
            // Digits, signs, points, spaces and line ends only: the same bytes in any encoding.
            bytes = new TextEncoder().encode(plumewake.settingsText(state.control.value, state.groups.map(valuesOf)));
        } else {
            const values = new Float32Array(4 * groupTotal());
            state.groups.forEach((group, i) => values.set(valuesOf(group), 4 * i));
            values.set(state.rest, 4 * state.groups.length);
            status.textContent = `Writing Plumewake.ini: ${groupTotal()} groups.`;
            try {
                bytes = (await inWorker({ kind: "save", control: state.control.value, values })).bytes;
            } catch (error) {
                status.textContent = `Not saved: ${error && error.message ? error.message : error}.`;
                return;
            }
        }
        const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
        const link = element("a", { href: url, download: "Plumewake.ini" });
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 10000);
        status.textContent = "Saved Plumewake.ini: put it beside Plumewake.asi in the game's folder.";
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

    function putInFields(result) {
        state.control = { text: String(result.control), value: result.control };
        controlInput.value = state.control.text;
        controlInput.setAttribute("aria-invalid", "false");
        $("control-error").hidden = true;
        const editable = Math.min(result.groupCount, EDITABLE);
        state.groups = plumewake.groupsOf(result.values, 0, editable).map(makeGroup);
        state.rest = result.values.slice(4 * editable);
        renderGroups();
    }

    const latin1 = plumewakeNumbers.latin1;

    // The repairs as a list, an item at a time: a file can need more of them than a call's
    // arguments hold.
    function changeList(changes) {
        const list = element("ul", { id: "repair-changes" });
        for (const change of changes) {
            list.append(element("li", {}, change));
        }
        return list;
    }

    // A file the plug-in reads only in part never replaces the settings above: that would lose
    // what the player wrote. Repair keeps every number, or says why it cannot.
    function showOpened(name, bytes, result) {
        const whole = result.stop === null;
        const parts = [element("p", { class: whole ? "" : "stop", id: "open-stop" },
            `${name}: ${result.headline}${whole ? "" : " " + stopLine(result)}`)];
        parts.push(element("pre", { class: "report", id: "open-text" }, result.report));
        if (whole) {
            putInFields(result);
            parts.push(element("p", { id: "open-kept" },
                "The settings above are now this file's, every number of it; saving writes them back cleanly."));
        } else {
            const groups = result.groupCount;
            parts.push(element("p", { id: "open-kept" },
                `Your settings above are unchanged: of this file the plug-in would keep only control ${result.control} ` +
                `and ${groups === 0 ? "no" : groups} colour group${groups === 1 || groups === 0 ? "" : "s"}, and the rest ` +
                "would be lost. Repair turns what you wrote into a file the plug-in reads whole, and shows each change first."));
            const button = element("button", { type: "button", id: "repair" }, "Repair");
            button.addEventListener("click", () => repairOpened(bytes));
            parts.push(button, element("div", { id: "repair-report", role: "status", "aria-live": "polite" }));
        }
        $("open-report").replaceChildren(...parts);
    }

    function repairOpened(bytes) {
        const repair = plumewakeRepair.repair(latin1(bytes));
        const parts = [];
        if (repair.changes.length > 0) {
            parts.push(element("p", {}, "The repairs, in the file's order:"),
                changeList(repair.changes));
        }
        if (!repair.written) {
            parts.push(element("p", { class: "stop", id: "repair-outcome" },
                `Nothing can be repaired without losing a number you wrote: ${repair.refusal} Correct the file by ` +
                "hand and open it again; your settings above are unchanged."));
        } else {
            const result = repair.read;
            putInFields(result);
            parts.push(element("p", { id: "repair-outcome" },
                "The repaired settings are above, with the preview and the log lines; Save writes them. " +
                "The repaired file, as the plug-in will read it:"),
            element("pre", { class: "report", id: "repair-text" }, result.report));
        }
        $("repair-report").replaceChildren(...parts);
    }

    function showProgress(text) {
        $("open-report").replaceChildren(element("p", { id: "open-progress" }, text));
    }

    function showFailure(text) {
        $("open-report").replaceChildren(element("p", { class: "stop", id: "open-stop" }, text));
    }

    const megabytes = (bytes) => (bytes / 1e6).toFixed(1) + " MB";

    // The file's bytes, a piece at a time, with the share loaded shown.
    async function loadBytes(file) {
        if (!file.stream) {
            return new Uint8Array(await file.arrayBuffer());
        }
        const bytes = new Uint8Array(file.size);
        const pieces = file.stream().getReader();
        let loaded = 0;
        let shownAt = 0;
        for (let piece = await pieces.read(); !piece.done; piece = await pieces.read()) {
            bytes.set(piece.value.subarray(0, Math.max(0, bytes.length - loaded)), loaded);
            loaded += piece.value.length;
            if (loaded - shownAt > 4e6) {
                shownAt = loaded;
                showProgress(`Loading ${file.name}: ${megabytes(loaded)} of ${megabytes(file.size)}`);
            }
        }
        return bytes.subarray(0, Math.min(loaded, bytes.length));
    }

    // The reader in a worker made from the page's own reader script, so that a large file never
    // holds up the page; on the page itself where a worker cannot be made.
    const workerGlue = "\nonmessage = (event) => {\n" +
        "    const asked = event.data;\n" +
        "    if (asked.kind === 'save') {\n" +
        "        const text = plumewake.settingsText(asked.control, plumewake.groupsOf(asked.values));\n" +
        "        const bytes = new TextEncoder().encode(text);\n" +
        "        postMessage({ bytes }, [bytes.buffer]);\n" +
        "        return;\n" +
        "    }\n" +
        "    const read = plumewake.read(asked.bytes, asked.name);\n" +
        "    postMessage({ control: read.control, values: read.values, groupCount: read.groupCount, stop: read.stop,\n" +
        "                  log: read.log, logMore: read.logMore, headline: read.headline, report: read.report },\n" +
        "                [read.values.buffer]);\n" +
        "};\n";
    function onThePage(asked) {
        if (asked.kind === "save") {
            return { bytes: new TextEncoder().encode(plumewake.settingsText(asked.control, plumewake.groupsOf(asked.values))) };
        }
        return plumewake.read(asked.bytes, asked.name);
    }
    function inWorker(asked) {
        let worker;
        let url;
        try {
            url = URL.createObjectURL(new Blob([$("reader-script").textContent + workerGlue], { type: "text/javascript" }));
            worker = new Worker(url);
        } catch (error) {
            return Promise.resolve().then(() => onThePage(asked));
        }
        return new Promise((resolve, reject) => {
            const done = () => {
                worker.terminate();
                URL.revokeObjectURL(url);
            };
            worker.onmessage = (event) => {
                done();
                resolve(event.data);
            };
            worker.onerror = (event) => {
                event.preventDefault();
                done();
                reject(new Error(event.message || "the reader stopped"));
            };
            worker.postMessage(asked);
        });
    }

    let opening = 0; // the latest file opened: an earlier one still being read is dropped

    async function openFile(file) {
        const ticket = ++opening;
        try {
            showProgress(`Loading ${file.name} (${megabytes(file.size)})`);
            const bytes = await loadBytes(file);
            const kind = plumewake.notText(bytes);
            if (kind !== "") {
                showFailure(`${file.name} is not a text file but ${kind}, so it is no settings file: nothing was ` +
                    "changed. Plumewake.ini is plain text, such as the file this page saves.");
                return;
            }
            showProgress(`Reading ${file.name} as the plug-in does (${megabytes(bytes.length)})`);
            const result = await inWorker({ kind: "read", bytes, name: file.name });
            if (ticket !== opening) {
                return;
            }
            showOpened(file.name, bytes, result);
        } catch (error) {
            if (ticket === opening) {
                showFailure(`${file.name} could not be opened: ${error && error.message ? error.message : error}. ` +
                    "Nothing was changed.");
            }
        }
    }

    $("open").addEventListener("change", (event) => {
        const file = event.target.files[0];
        if (file) {
            openFile(file);
        }
    });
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
        const file = event.dataTransfer && event.dataTransfer.files[0];
        if (file) {
            openFile(file);
        }
    });

    state.groups = [makeGroup([255, 0, 0, 1.5]), makeGroup([0, 0, 255, 1.5])];
    renderGroups();
})();
