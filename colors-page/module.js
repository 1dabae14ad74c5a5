// The seam to the checker's own C++, built to WebAssembly and embedded above as plumewakeModule:
// bytes go in, a report, a repair or a saved file comes out. Nothing here reads, reports or
// repairs by itself; the page and its worker both run this same script.
"use strict";

const plumewake = (() => {
    let module = null;

    // What the module's C library asks of its system: no environment, no files, no exit.
    const unavailable = () => 52; // ENOSYS
    const system = {
        environ_sizes_get: (count, size) => {
            const words = new Uint32Array(module.memory.buffer);
            words[count >> 2] = 0;
            words[size >> 2] = 0;
            return 0;
        },
        environ_get: () => 0,
        fd_close: unavailable,
        fd_seek: unavailable,
        fd_write: unavailable,
        proc_exit: (status) => {
            throw new Error(`the checker stopped (status ${status})`);
        },
    };

    function moduleBytes() {
        const text = atob(plumewakeModule);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) {
            bytes[i] = text.charCodeAt(i);
        }
        return bytes;
    }

    const ready = WebAssembly.instantiate(moduleBytes(), { wasi_snapshot_preview1: system }).then(({ instance }) => {
        module = instance.exports;
        module._initialize();
    });

    // Characters up to 0xFF stand for one byte each; others go in UTF-8, as an editor saves them.
    function bytesOf(content) {
        if (content instanceof ArrayBuffer) {
            return new Uint8Array(content);
        }
        if (ArrayBuffer.isView(content)) {
            return new Uint8Array(content.buffer, content.byteOffset, content.byteLength);
        }
        const bytes = [];
        for (const ch of String(content)) {
            const code = ch.codePointAt(0);
            bytes.push(...(code < 0x100 ? [code] : new TextEncoder().encode(ch)));
        }
        return Uint8Array.from(bytes);
    }

    // Bytes as one character each, such as a repaired file's, made a slice at a time: a call's
    // arguments live on the stack.
    function latin1(bytes) {
        const parts = [];
        for (let i = 0; i < bytes.length; i += 8192) {
            parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 8192)));
        }
        return parts.join("");
    }

    function call(name, parts, ...args) {
        if (!module) {
            throw new Error("the checker is not ready yet: wait for plumewake.ready");
        }
        const size = parts.reduce((sum, part) => sum + part.length, 0);
        let at = module.input(size);
        for (const part of parts) {
            new Uint8Array(module.memory.buffer, at, part.length).set(part);
            at += part.length;
        }
        const address = module[name](...args);
        return {
            words: (count) => new Uint32Array(module.memory.buffer, address, count),
            // The answer's texts follow its count words, as address and length each.
            bytes: (count, index) => {
                const [where, length] = new Uint32Array(module.memory.buffer, address + 4 * (count + 2 * index), 2);
                return new Uint8Array(module.memory.buffer, where, length).slice();
            },
        };
    }
    const utf8 = (text) => new TextEncoder().encode(text);
    // The checker's words are UTF-8, with every byte that is not shown as <NN>: shown as the
    // player typed them.
    const decoder = new TextDecoder("utf-8");
    const words = (bytes) => decoder.decode(bytes);
    const lines = (bytes) => words(bytes).split("\n").slice(0, -1);

    // The groups as [r, g, b, scale] arrays, from first up to end.
    function groupsOf(values, first = 0, end = values.length / 4) {
        const groups = [];
        for (let i = first; i < end; ++i) {
            groups.push(Array.from(values.subarray(4 * i, 4 * i + 4)));
        }
        return groups;
    }

    // A settings file's content read as the plug-in does on Windows, with the checker's report on
    // it as saved under name; the report lists the first hundred groups unless all is true.
    function read(content, name = "Plumewake.ini", all = false) {
        const nameBytes = utf8(name);
        const answer = call("read", [nameBytes, bytesOf(content)], nameBytes.length, all ? 1 : 0);
        const [control, groupCount, values, place, line, column, logMore] = answer.words(7);
        const text = (index) => words(answer.bytes(7, index));
        const why = text(2);
        const result = {
            control: control | 0,
            values: new Float32Array(module.memory.buffer, values, 4 * groupCount).slice(),
            groupCount,
            stop: place === 0 ? null : place === 1 ? { at: "text", line, column, why } : { at: "end", line, column, why },
            log: lines(answer.bytes(7, 3)),
            logMore,
            headline: text(0),
            report: text(1),
            shownName: text(4),
        };
        Object.defineProperty(result, "groups", { enumerable: true, get: () => groupsOf(result.values) });
        return result;
    }

    // The player's answers as the module takes them after a file's bytes: a line and 1 to keep
    // its marked numbers as colours, 0 to drop them as a note.
    function choiceBytes(choices) {
        const pairs = Object.entries(choices || {});
        return { words: new Uint8Array(Uint32Array.from(pairs.flatMap(([line, keep]) => [Number(line), keep ? 1 : 0])).buffer),
            count: pairs.length };
    }

    // The checker's repair of the content with the player's choices (line -> true keeps the marked
    // numbers as colours): the repaired bytes when it keeps every number, the changes in the
    // file's order, or why nothing can be written; whether Repair is worth offering; and the marked
    // lines to ask about, each with its two answers in words.
    function repair(content, choices) {
        const bytes = bytesOf(content);
        const answers = choiceBytes(choices);
        const answer = call("repair", [bytes, answers.words], bytes.length, answers.count);
        const [written, applies, askedCount] = answer.words(3);
        const count = 3 + askedCount;
        const markedLines = answer.words(count).slice(3);
        const text = (index) => words(answer.bytes(count, index));
        const asked = Array.from(markedLines, (line, i) => ({ line, about: text(3 + 3 * i), keep: text(4 + 3 * i), drop: text(5 + 3 * i) }));
        return { written: written === 1, applies: applies === 1, bytes: answer.bytes(count, 0),
            changes: lines(answer.bytes(count, 1)), refusal: text(2), asked };
    }

    // The first number the player wrote in content that repaired (bytes a repair of it with
    // choices gave) loses, in words; "" when it keeps every one.
    function lostNumber(content, repaired, choices) {
        const bytes = bytesOf(content);
        const kept = bytesOf(repaired);
        const answers = choiceBytes(choices);
        return words(call("lost", [bytes, kept, answers.words], bytes.length, kept.length, answers.count).bytes(0, 0));
    }

    // A field's whole text as the one number the plug-in would read there, or null.
    function wholeNumber(text, whole) {
        const [ok, bits] = call("number", [utf8(text)], whole ? 1 : 0).words(2);
        return ok !== 1 ? null : whole ? bits | 0 : new Float32Array(Uint32Array.of(bits).buffer)[0];
    }

    // The settings file the page saves for the control id and the groups' values, and the first
    // kept lines of Plumewake.log when the plug-in reads it.
    function saved(control, values, kept = 0) {
        const floats = Float32Array.from(values);
        const answer = call("save", [new Uint8Array(floats.buffer)], control, kept);
        return { bytes: answer.bytes(0, 0), log: lines(answer.bytes(0, 1)) };
    }

    // What the worker is asked, as a message carries it: a read of a file, a repair of one with
    // the player's choices (and the repaired file read), or the bytes of the settings to save.
    function answer(asked) {
        const plain = (result) => ({ ...result, groups: undefined });
        if (asked.kind === "save") {
            return { bytes: saved(asked.control, asked.values).bytes };
        }
        if (asked.kind === "repair") {
            const repaired = repair(asked.bytes, asked.choices);
            return { ...repaired, read: repaired.written ? plain(read(repaired.bytes, asked.name)) : null };
        }
        // A file the plug-in reads only in part comes with the repair's verdict, so that Repair is
        // offered only where it can apply.
        const result = plain(read(asked.bytes, asked.name));
        if (result.stop) {
            const { bytes, ...verdict } = repair(asked.bytes);
            result.repair = verdict;
        }
        return result;
    }

    return {
        ready,
        answer,
        read,
        repair,
        lostNumber,
        groupsOf,
        latin1,
        wholeInt: (text) => wholeNumber(text, true),
        wholeFloat: (text) => wholeNumber(text, false),
        plainText: (value) => words(call("plain", [], Math.fround(value)).bytes(0, 0)),
        settingsBytes: (control, values) => saved(control, values).bytes,
        startUpLogLines: (control, groups) => saved(control, groups.flat(), 2 + groups.length).log,
        // A name as the report shows one: its UTF-8 bytes, escaped as the file's contents are.
        shownName: (name) => words(call("escaped", [utf8(name)]).bytes(0, 0)),
    };
})();

if (typeof window !== "undefined") {
    window.plumewake = plumewake;
}
