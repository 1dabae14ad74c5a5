// Repairs of a settings file, the twin of the checker's (tools/check/repair.cpp): the same rules,
// the same bytes, the same words, held together by the table in tools/check/repairs. Text here is
// a string of bytes, one character per byte, as the reader takes it.
"use strict";

const plumewakeRepair = (() => {
    const place = (line, column) => `line ${line}, column ${column}: `;
    const SHOWN_BYTES = plumewake.SHOWN_BYTES;

    // Text as the player sees it: characters from U+0080 on as themselves, control bytes as <NN>.
    // A long text shows its first SHOWN_BYTES, cut before a character's continuation bytes, and its length.
    function shown(text) {
        let cut = text.length;
        if (cut > SHOWN_BYTES) {
            for (cut = SHOWN_BYTES; cut > 0 && (text.charCodeAt(cut) & 0xc0) === 0x80; --cut) {
            }
        }
        let out = '"';
        for (const c of text.slice(0, cut)) {
            const code = c.charCodeAt(0);
            out += code < 0x20 || code === 0x7f ? "<" + code.toString(16).toUpperCase().padStart(2, "0") + ">" : c;
        }
        return out + '"' + (cut < text.length ? `... (${text.length} bytes in all)` : "");
    }

    const isDigit = (c) => c >= "0" && c <= "9";
    const isLetter = (c) => (c >= "a" && c <= "z") || (c >= "A" && c <= "Z");
    const isHex = (c) => isDigit(c) || (c >= "a" && c <= "f") || (c >= "A" && c <= "F");
    const isAsciiSpace = (c) => c === " " || c === "\t" || c === "\v" || c === "\f" || c === "\r";
    const byteAt = (text, i) => (i >= 0 && i < text.length ? text.charCodeAt(i) : 0);

    // A space that the stream does not take as one: its length in bytes, 0 when there is none.
    // Windows' own non-breaking space is the single byte A0, when it does not continue a UTF-8 character.
    function oddSpaceAt(text, i) {
        if (text.startsWith("\xC2\xA0", i)) {
            return 2;
        }
        if (text.startsWith("\xE3\x80\x80", i)) {
            return 3;
        }
        const one = byteAt(text, i - 1);
        const continues = one >= 0xc0 || (one >= 0x80 && one < 0xc0 && byteAt(text, i - 2) >= 0xe0);
        return byteAt(text, i) === 0xa0 && !continues ? 1 : 0;
    }

    // Full-width digits, signs, point and comma, as an input method types them, made plain.
    function halfWidth(item) {
        let plain = "";
        for (let i = 0; i < item.length; ++i) {
            const third = byteAt(item, i + 2);
            if (item.startsWith("\xEF\xBC", i) && third >= 0x8b && third <= 0x99 && third !== 0x8f) {
                plain += String.fromCharCode(third - 0x8b + 0x2b);
                i += 2;
            } else {
                plain += item[i];
            }
        }
        return plain;
    }

    const matchesNumber = (text) => /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text);
    const matchesWhole = (text) => /^[+-]?\d+$/.test(text);
    const isHexColor = (text) => /^#[0-9A-Fa-f]{6}$/.test(text);

    // A word: a letter, then letters, digits or underscores; it holds a letter outside a to f, or
    // is one letter alone (r g b), so that a hexadecimal number such as FF is never taken for one.
    const isWord = (text) => /^[A-Za-z][A-Za-z0-9_]*$/.test(text) && (text.length === 1 || /[G-Zg-z]/.test(text));

    // A key such as "toggle=" or "scale:", before a value or alone: its length, or 0.
    function keyLength(item) {
        const match = /^[A-Za-z][A-Za-z0-9_.]*?[=:]/.exec(item);
        return match ? match[0].length : 0;
    }

    // One number written the way the file wants it, or a refusal.
    function fixNumber(part, at, context) {
        if (isHexColor(part)) {
            const channels = [1, 3, 5].map((i) => String(parseInt(part.slice(i, i + 2), 16)));
            context.changes.push(at + "wrote the hexadecimal colour " + part + " as " + channels.join(" "));
            return channels;
        }
        const hex = /^([+-]?)0[xX]([0-9A-Fa-f]{1,8})$/.exec(part);
        if (hex) {
            const decimal = (hex[1] === "-" ? "-" : "") + String(parseInt(hex[2], 16));
            context.changes.push(at + part + " is a hexadecimal number: wrote it as " + decimal);
            return [decimal];
        }
        if (matchesNumber(part)) {
            return [part];
        }
        context.refusal = at + shown(part) + " is not a number, and no repair applies to it.";
        return [];
    }

    // The numbers an item stands for, with the changes that made them; none for a word or a key.
    function fixItem(item, column, context) {
        const at = place(context.line, column);
        const plain = halfWidth(item);
        if (plain !== item) {
            context.changes.push(at + "wrote the full-width " + shown(item) + " in half-width characters: " + plain);
            item = plain;
        }
        if (item.length >= 2 && (item[0] === '"' || item[0] === "'") && item[item.length - 1] === item[0]) {
            item = item.slice(1, -1);
            context.changes.push(at + "removed the quotes around " + item);
        }
        const key = keyLength(item);
        if (key > 0) {
            context.changes.push(at + "removed the key name " + shown(item.slice(0, key)));
            item = item.slice(key);
            if (item === "") {
                return [];
            }
        }
        if (isWord(item) || item === "=" || item === ":") {
            context.changes.push(at + "removed the word " + shown(item));
            return [];
        }
        let parts;
        if (!item.includes(",")) {
            parts = [item];
        } else if (/^[+-]?\d+,\d+$/.test(item)) {
            const fixed = item.replace(",", ".");
            context.changes.push(at + "wrote the decimal comma of " + item + " as a point: " + fixed);
            parts = [fixed];
        } else {
            parts = item.split(",").filter((piece) => piece !== "");
            context.changes.push(at + "numbers are separated by spaces, not commas: wrote " + shown(item) +
                " as " + shown(parts.join(" ")));
        }
        const numbers = [];
        for (const part of parts) {
            numbers.push(...fixNumber(part, at, context));
            if (context.refusal !== "") {
                return [];
            }
        }
        return numbers;
    }

    // UTF-16 code units as UTF-8, so that what follows sees one byte per plain character.
    function fromUtf16(text, bigEndian, from) {
        let plain = "";
        for (let i = from; i + 1 < text.length; i += 2) {
            const unit = bigEndian ? (byteAt(text, i) << 8) | byteAt(text, i + 1) : (byteAt(text, i + 1) << 8) | byteAt(text, i);
            if (unit < 0x80) {
                plain += String.fromCharCode(unit);
            } else if (unit < 0x800) {
                plain += String.fromCharCode(0xc0 | (unit >> 6), 0x80 | (unit & 0x3f));
            } else {
                plain += String.fromCharCode(0xe0 | (unit >> 12), 0x80 | ((unit >> 6) & 0x3f), 0x80 | (unit & 0x3f));
            }
        }
        return plain;
    }

    // The byte order of a file saved as UTF-16: "L", "B" or "" when it is not one.
    function utf16Order(text) {
        if (text.startsWith("\xFF\xFE")) {
            return "L";
        }
        if (text.startsWith("\xFE\xFF")) {
            return "B";
        }
        const pairs = Math.min(Math.floor(text.length / 2), 16);
        if (pairs < 2) {
            return "";
        }
        let evenNul = true;
        let oddNul = true;
        for (let i = 0; i < pairs; ++i) {
            evenNul = evenNul && text[2 * i] === "\0" && text[2 * i + 1] !== "\0";
            oddNul = oddNul && text[2 * i + 1] === "\0" && text[2 * i] !== "\0";
        }
        return evenNul ? "B" : oddNul ? "L" : "";
    }

    // Where the text's last digit, plain or full-width, begins; -1 when it holds none.
    function lastDigitAt(text) {
        for (let i = text.length - 1; i >= 0; --i) {
            const third = i + 2 < text.length ? text.charCodeAt(i + 2) : 0;
            if ((text[i] >= "0" && text[i] <= "9") || (text.startsWith("\xEF\xBC", i) && third >= 0x90 && third <= 0x99)) {
                return i;
            }
        }
        return -1;
    }

    // Each Ctrl-Z removed in one pass, with what follows it once no digit does; each is placed as in
    // the text with the earlier ones already gone, so a file of many stays linear.
    function withoutCtrlZ(text, context) {
        const lastDigit = lastDigitAt(text);
        const kept = [];
        let from = 0;
        let line = 1;
        let lineStart = 0; // where the line begins, with the Ctrl-Z bytes already gone counted out
        let removed = 0;
        for (let i = 0; i < text.length; ++i) {
            const c = text[i];
            if (c === "\n") {
                ++line;
                lineStart = i + 1 - removed;
            } else if (c === "\x1A") {
                const at = place(line, i - removed - lineStart + 1);
                kept.push(text.slice(from, i));
                if (lastDigit > i) {
                    context.changes.push(at + "removed a Ctrl-Z byte, which Windows takes as the end of the file: " +
                        "the numbers after it are read now");
                    ++removed;
                    from = i + 1;
                    continue;
                }
                context.changes.push(at + "removed a Ctrl-Z byte and what follows it");
                return kept.join("");
            }
        }
        kept.push(text.slice(from));
        return kept.join("");
    }

    function lineAndColumn(text, position) {
        const { line, column } = plumewake.lineColumn(text, position);
        return place(line, column);
    }

    const refused = (context) => ({ written: false, bytes: "", changes: context.changes, refusal: context.refusal });

    // Repairs a file's bytes (a string of bytes); never keeps fewer numbers than the player wrote.
    // Returns { written, bytes, changes, refusal }, as the checker's repairSettings.
    function repair(bytes) {
        const context = { changes: [], refusal: "", line: 1 };
        if (bytes.startsWith("{\\rtf")) {
            context.refusal = "line 1, column 1: a rich-text document, as WordPad saves by default: save it again as " +
                "plain text (in WordPad: Save as > Plain text document).";
            return refused(context);
        }
        let text = bytes;
        const order = utf16Order(text);
        if (order !== "") {
            const marked = text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF");
            text = fromUtf16(text, order === "B", marked ? 2 : 0);
            context.changes.push("line 1, column 1: the file was saved as Unicode (UTF-16): made it plain text");
        }
        if (text.startsWith("\xEF\xBB\xBF")) {
            text = text.slice(3);
            context.changes.push("line 1, column 1: removed the byte-order mark, three invisible bytes");
        }
        text = withoutCtrlZ(text, context);
        const zero = text.indexOf("\0");
        if (zero >= 0) {
            context.refusal = lineAndColumn(text, zero) + "a zero byte: the file is damaged or not plain text.";
            return refused(context);
        }

        let repaired = "";
        const numbers = [];
        let firstAt = "";
        const lines = text.split("\n");
        if (lines[lines.length - 1] === "") {
            lines.pop();
        }
        for (let n = 0; n < lines.length; ++n, ++context.line) {
            let line = lines[n];
            const ended = n + 1 < lines.length || text.endsWith("\n");
            const crlf = line.endsWith("\r");
            if (crlf) {
                line = line.slice(0, -1);
            }
            const changesBefore = context.changes.length;
            let kept = ""; // the line as repaired, without its end
            let spaces = ""; // the spaces since the last item, as the player wrote them
            let items = false;
            let removed = false; // an item before the first kept one was removed: its spaces go too
            for (let i = 0; i < line.length;) {
                if (isAsciiSpace(line[i])) {
                    spaces += line[i++];
                    continue;
                }
                const odd = oddSpaceAt(line, i);
                if (odd) {
                    context.changes.push(place(context.line, i + 1) + (odd === 3 ? "made a full-width space a plain space"
                        : "made a non-breaking space, often copied from a web page, a plain space"));
                    spaces += " ";
                    i += odd;
                    continue;
                }
                let end = i;
                while (end < line.length && !isAsciiSpace(line[end]) && !oddSpaceAt(line, end)) {
                    ++end;
                }
                const item = line.slice(i, end);
                items = true;
                const comma = item.indexOf(",");
                const comment = item[0] === ";" || item.startsWith("//") ||
                    (item[0] === "#" && !isHexColor(comma < 0 ? item : item.slice(0, comma)));
                if (comment || item[0] === "[") {
                    const rest = line.slice(i).replace(/[ \t\v\f\r]+$/, "");
                    context.changes.push(place(context.line, i + 1) +
                        (comment ? "removed the comment " : "removed the section name ") + shown(rest));
                    break;
                }
                const fixed = fixItem(item, i + 1, context);
                if (context.refusal !== "") {
                    return refused(context);
                }
                fixed.forEach((number, k) => {
                    if (numbers.length === 0) {
                        firstAt = place(context.line, i + 1);
                    }
                    numbers.push(number);
                    kept += (k > 0 ? " " : kept !== "" || !removed ? spaces : "") + number;
                });
                removed = removed || fixed.length === 0;
                spaces = "";
                i = end;
            }
            const lineEnd = ended ? (crlf ? "\r\n" : "\n") : "";
            if (context.changes.length === changesBefore) {
                repaired += line + (crlf ? "\r" : "") + (ended ? "\n" : "");
            } else if (kept !== "" || !items) {
                repaired += kept + lineEnd;
            }
        }
        if (numbers.length === 0) {
            context.refusal = "the file holds no number to keep.";
            return refused(context);
        }
        if (!matchesWhole(numbers[0])) {
            context.refusal = firstAt + "the control id " + numbers[0] + " is not a whole number: write it as one, such as 86.";
            return refused(context);
        }
        const again = plumewake.read(repaired);
        if (again.stop !== null && again.stop.at === "text") {
            context.refusal = place(again.stop.line, again.stop.column) + "in the repaired file the plug-in would still " +
                "stop reading here: " + again.stop.why;
            return refused(context);
        }
        const groups = again.groupCount;
        const used = 1 + 4 * groups;
        if (used !== numbers.length) {
            context.refusal = `after these repairs the file holds ${numbers.length} numbers, but the plug-in would use ` +
                `only ${used}: the control id and ${groups} ${groups === 1 ? "colour group" : "colour groups"} of four, ` +
                "r, g, b, scale.";
            return refused(context);
        }
        return { written: true, bytes: repaired, changes: context.changes, refusal: "", read: again };
    }

    return { repair };
})();

if (typeof window !== "undefined") {
    window.plumewakeRepair = plumewakeRepair;
}
