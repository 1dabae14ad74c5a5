// The composer and the preview. The state is the control id and the groups, each number kept as
// the text typed and the 32-bit value the plug-in would read from it; open.js saves and opens.
"use strict";

const plumewakePage = (() => {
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
            numbers: values.map((v) => ({ text: plumewake.plainText(v), value: Math.fround(v) })),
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
            group.numbers[3] = { text: plumewake.plainText(v), value: v };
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
            number.text = plumewake.plainText(number.value);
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

    // The fields filled from a file the plug-in reads whole: the first groups editable, the rest kept.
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

    function start() {
        state.groups = [makeGroup([255, 0, 0, 1.5]), makeGroup([0, 0, 255, 1.5])];
        renderGroups();
    }

    return { $, element, state, groupTotal, valuesOf, putInFields, start };
})();
