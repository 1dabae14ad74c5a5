// A settings file read as the plug-in reads it, with the checker's report on it, in the browser;
// the numbers themselves are numbers.js's. Its C++ twins are tools/check/check.cpp and
// advice.cpp; the cases in tools/check/cases, which check_test and colors_page_cases both read,
// hold them together.
"use strict";

const plumewake = (() => {
    const { bytesOf, latin1, textModeBytes, isSpace, isDigit, isAlpha, extractInt, extractFloat, parseFloat32,
        printf53, startUpLogLines, shortestText, wholeInt, wholeFloat, settingsText } = plumewakeNumbers;

    // ---- Reading, with the checker's explanations ----

    const LAST_KEPT = 5; // the failing extraction, the group it stands in, and one more
    const RUN_TOGETHER_KEPT = 10;
    const GROUPS_LISTED = 100;
    const SHOWN_BYTES = 40;

    // The reader's extractions on the text, the failing one last. Only what the report needs is
    // kept: the last few extractions (each with its line and column, counted as the reading goes),
    // the first few numbers written together, and the groups' values four to a group.
    function trace(text) {
        const numbers = [];
        let extractions = 0;
        const runTogether = [];
        let runsTogether = 0;
        let values = new Float32Array(1024);
        let groupCount = 0;
        let at = 0;
        let ended = false; // the previous number ended at the end of the text
        let counted = 0;
        let line = 1;
        let lineStart = 0;
        const extract = (kind) => {
            let begin = at;
            while (begin < text.length && isSpace(text[begin])) {
                ++begin;
            }
            let number;
            if (ended || begin >= text.length) {
                number = { begin: ended ? text.length : begin, end: text.length, failed: true, clamped: false };
            } else {
                number = kind === "int" ? extractInt(text, begin) : extractFloat(text, begin);
                number.begin = begin;
            }
            for (; counted < number.begin; ++counted) {
                if (text.charCodeAt(counted) === 10) {
                    ++line;
                    lineStart = counted + 1;
                }
            }
            number.line = line;
            number.column = number.begin - lineStart + 1;
            const previous = numbers[numbers.length - 1];
            if (previous && previous.end === number.begin && !number.failed) {
                if (runTogether.length < RUN_TOGETHER_KEPT) {
                    runTogether.push({ index: extractions, before: previous, after: number });
                }
                ++runsTogether;
            }
            if (numbers.length === LAST_KEPT) {
                numbers.shift();
            }
            numbers.push(number);
            ++extractions;
            if (number.failed && number.end === text.length && number.begin === text.length) {
                return null;
            }
            at = number.end;
            ended = at >= text.length;
            return number;
        };
        let control = 0;
        const first = extract("int");
        if (first) {
            control = first.value;
        }
        if (first && !first.failed) {
            for (;;) {
                const group = [];
                for (let n = 0; n < 4; ++n) {
                    const number = extract("float");
                    if (!number || number.failed) {
                        break;
                    }
                    group.push(number.value);
                }
                if (group.length < 4) {
                    break;
                }
                if (values.length < 4 * (groupCount + 1)) {
                    const grown = new Float32Array(values.length * 2);
                    grown.set(values);
                    values = grown;
                }
                values.set(group, 4 * groupCount++);
            }
        }
        return { numbers, extractions, runTogether, runsTogether, control, values: values.slice(0, 4 * groupCount), groupCount };
    }

    // The groups as [r, g, b, scale] arrays, from first up to end.
    function groupsOf(values, first = 0, end = values.length / 4) {
        const groups = [];
        for (let i = first; i < end; ++i) {
            groups.push(Array.from(values.subarray(4 * i, 4 * i + 4)));
        }
        return groups;
    }

    function escaped(text) {
        let shown = "";
        for (const c of text) {
            const code = c.charCodeAt(0);
            shown += code >= 0x20 && code < 0x7f ? c : "<" + code.toString(16).toUpperCase().padStart(2, "0") + ">";
        }
        return shown;
    }
    const inQuotes = (text) => '"' + escaped(text) + '"';

    // The first SHOWN_BYTES of text[begin, end) escaped, and what was left out.
    const cutShort = (text, begin, end) => end - begin <= SHOWN_BYTES
        ? escaped(text.slice(begin, end))
        : escaped(text.slice(begin, begin + SHOWN_BYTES)) + `... (${end - begin} bytes in all)`;
    const shortened = (text, begin, end) => end - begin <= SHOWN_BYTES
        ? inQuotes(text.slice(begin, end))
        : inQuotes(text.slice(begin, begin + SHOWN_BYTES)) + `... (${end - begin} bytes in all)`;

    // The word at position: up to the next whitespace, at most 24 bytes.
    function wordAt(text, position) {
        let end = position;
        while (end < text.length && !isSpace(text[end]) && end - position < 24) {
            ++end;
        }
        return text.slice(position, end);
    }

    function lineColumn(text, position) {
        let line = 1;
        let lineStart = 0;
        for (let i = text.indexOf("\n"); i >= 0 && i < position; i = text.indexOf("\n", i + 1)) {
            ++line;
            lineStart = i + 1;
        }
        return { line, column: position - lineStart + 1 };
    }
    const where = (number) => `line ${number.line}, column ${number.column}`;

    const ITEM = /[^ \t\n\v\f\r]+/g;

    // The whitespace-separated items from position on, then those of more, at most twelve shown.
    function itemsFrom(text, position, more = "") {
        const shown = [];
        let items = 0;
        for (const [part, from] of [[text, position], [more, 0]]) {
            ITEM.lastIndex = from;
            for (let found = ITEM.exec(part); found; found = ITEM.exec(part)) {
                if (items < 12) {
                    shown.push(cutShort(part, found.index, found.index + found[0].length));
                }
                ++items;
            }
        }
        return shown.join(" ") + (items > 12 ? ` ... (${items} items in all)` : "");
    }

    // Why the last extraction of the trace could not read a number where it stands.
    function whyNoNumber(text, traced) {
        const { numbers } = traced;
        const failed = numbers[numbers.length - 1];
        const atControl = traced.extractions === 1;
        const word = wordAt(text, failed.begin);
        const first = text[failed.begin];
        if (looksLikeUtf16(text)) {
            return "The file is saved as Unicode (UTF-16), two bytes for every character, which the plug-in " +
                'cannot read. Save it again as plain text: in Notepad, choose the encoding "ANSI" or ' +
                '"UTF-8" in the Save As window, not "Unicode" or "UTF-16".';
        }
        if (atControl && failed.begin === 0 && text.startsWith("\xEF\xBB\xBF")) {
            return "The file begins with a byte-order mark, three invisible bytes that some editors " +
                "write at the start of a file saved as UTF-8. Save it again as plain text without " +
                'a byte-order mark ("ANSI" or "UTF-8", not "UTF-8 with BOM").';
        }
        if (atControl && failed.begin === 0 && text.startsWith("{\\rtf")) {
            return "This is a rich-text document, as WordPad saves by default, not plain text: the plug-in cannot " +
                "read it. Save it again as plain text (in WordPad: Save as > Plain text document).";
        }
        const hex = hexColor(text.slice(failed.begin, failed.begin + 8));
        if (hex !== "") {
            return "This is a colour in hexadecimal, but the file takes a colour as three decimal numbers " +
                `from 0 to 255: write ${text.slice(failed.begin, failed.begin + 7)} as ${hex}.`;
        }
        // Text run on from the number before it, as in 86e1 or 1.5x; shown shortened when long.
        let runOnFrom = "";
        let runOnShown = "";
        if (!atControl && (isAlpha(first) || isDigit(first) || first === "." || first === ",")) {
            const previous = numbers[numbers.length - 2];
            if (previous.end === failed.begin) {
                runOnFrom = text.slice(previous.begin, Math.min(previous.end, previous.begin + SHOWN_BYTES + 1));
                runOnShown = shortened(text, previous.begin, previous.end);
            }
        }
        const hexNumber = hexadecimal(text, runOnFrom, failed.begin);
        if (hexNumber !== "") {
            return hexNumber;
        }
        if (runOnFrom !== "" && traced.extractions === 2 && first !== ",") {
            return "The control id must be a whole number: the plug-in reads " + runOnShown +
                " as the control id and then cannot read " + inQuotes(word) + " as a colour number.";
        }
        // A decimal comma, as in 1,5: a number before it, only digits after it.
        if (first === "," && runOnFrom !== "" && runOnFrom.length <= SHOWN_BYTES && traced.extractions > 2 &&
            /^,[0-9]+$/.test(word)) {
            const written = runOnFrom + word;
            return `A decimal comma: the plug-in reads ${inQuotes(runOnFrom)} and stops at the comma. ` +
                `Write ${written.replace(/,/g, ".")}, with a point, not ${written}.`;
        }
        let why;
        if (failed.clamped && atControl) {
            why = "The control id is outside the range -2147483648 to 2147483647.";
        } else if (failed.clamped) {
            why = "The number is too large: colours and scales must lie between about -3.4e38 and 3.4e38.";
        } else if (failed.end > failed.begin) {
            why = "This is not a complete number.";
        } else if (first === ",") {
            why = "A comma: numbers are separated by spaces, tabs or line breaks only, never by commas.";
        } else if (first === "#" || first === ";" || text.startsWith("//", failed.begin)) {
            why = "This looks like a comment, but the file cannot hold comments: only numbers.";
        } else if (first === "[") {
            why = "This looks like a section name, but the file has no sections: only numbers.";
        } else if (word.includes("=")) {
            why = "This looks like a key, but the file has no keys: only numbers, in a fixed order.";
        } else if (isAlpha(first)) {
            why = "This is a word, but the file holds only numbers: no names, keys or comments.";
        } else if (namedCharacter(text, failed.begin) !== "") {
            why = namedCharacter(text, failed.begin);
        } else {
            why = "A number cannot begin with this character; it begins with a digit, a sign or a " +
                "decimal point.";
        }
        if (runOnFrom !== "" && first !== ",") {
            why += " It follows " + runOnShown + " with no space between.";
        }
        return why;
    }

    // "0x56 is a hexadecimal number: write 86." when the text at position continues a 0 into one.
    function hexadecimal(text, runOnFrom, position) {
        if (!["0", "-0", "+0"].includes(runOnFrom) || (text[position] !== "x" && text[position] !== "X")) {
            return "";
        }
        const match = /^[0-9A-Fa-f]{1,8}/.exec(text.slice(position + 1, position + 10));
        const end = match ? position + 1 + match[0].length : 0;
        if (!match || (end < text.length && !isSpace(text[end]))) {
            return "";
        }
        const decimal = (runOnFrom[0] === "-" ? "-" : "") + String(parseInt(match[0], 16));
        return `${runOnFrom}${text.slice(position, end)} is a hexadecimal number: write ${decimal}.`;
    }

    // A character that stops the reading, named as a player sees it, with its bytes beside the
    // name; empty when it is none of these.
    function namedCharacter(text, position) {
        const third = position + 2 < text.length ? text.charCodeAt(position + 2) : 0;
        if (text[position] === "\0") {
            return "A zero byte: the file is damaged or not plain text.";
        }
        if (text.startsWith("\xEF\xBC", position) && third >= 0x8b && third <= 0x99 && third !== 0x8f) {
            const character = text.slice(position, position + 3);
            return (third >= 0x90 ? "The full-width digit " : "The full-width character ") + character + " " +
                escaped(character) + " (switch the keyboard to half-width): the plug-in reads only plain digits, " +
                "signs and points.";
        }
        if (text.startsWith("\xE3\x80\x80", position)) {
            return "A full-width space " + escaped(text.slice(position, position + 3)) + " (switch the keyboard to " +
                "half-width): between numbers the plug-in takes only plain spaces, tabs and line breaks.";
        }
        const nonBreaking = text.startsWith("\xC2\xA0", position) ? 2 : text[position] === "\xA0" ? 1 : 0;
        if (nonBreaking > 0) {
            return "A non-breaking space " + escaped(text.slice(position, position + nonBreaking)) + ", often copied " +
                "from a web page: between numbers the plug-in takes only plain spaces, tabs and line breaks.";
        }
        if (text[position] === '"' || text[position] === "'") {
            return 'Quotes around a number: the file takes numbers without quotes, such as 255, not "255".';
        }
        return "";
    }

    // Two bytes per character, as editors save "Unicode": a mark FF FE or FE FF, or ASCII with a
    // NUL byte beside each character.
    function looksLikeUtf16(text) {
        if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
            return true;
        }
        const pairs = Math.min(Math.floor(text.length / 2), 16);
        if (pairs < 2) {
            return false;
        }
        let evenNul = true;
        let oddNul = true;
        for (let i = 0; i < pairs; ++i) {
            const even = text[2 * i];
            const odd = text[2 * i + 1];
            evenNul = evenNul && even === "\0" && odd !== "\0";
            oddNul = oddNul && odd === "\0" && even !== "\0";
        }
        return evenNul || oddNul;
    }

    // A colour as #RRGGBB, in decimal as the file wants it: "255 0 0"; empty when it is none.
    function hexColor(word) {
        if (word.length < 7 || !/^#[0-9A-Fa-f]{6}$/.test(word.slice(0, 7)) || (word.length > 7 && !isSpace(word[7]))) {
            return "";
        }
        return [1, 3, 5].map((i) => String(parseInt(word.slice(i, i + 2), 16))).join(" ");
    }

    // The numbers in text[begin, end), or -1 when it holds something that is not a number. A
    // number holds no whitespace, so the extraction on the rest of the line stops where it would on
    // the item alone.
    function numbersInLine(text, begin, end) {
        let count = 0;
        ITEM.lastIndex = begin;
        for (let found = ITEM.exec(text); found && found.index < end; found = ITEM.exec(text), ++count) {
            const number = extractFloat(text, found.index);
            if (number.failed || number.end !== found.index + found[0].length) {
                return -1;
            }
        }
        return count;
    }

    const numberWords = ["no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"];
    const inWords = (count) =>
        (count >= 0 && count < 10 ? numberWords[count] : String(count)) + (count === 1 ? " number" : " numbers");

    // In a file laid out one group per line, the first line (but the last) whose numbers are not a
    // whole number of groups: every group after it takes its numbers shifted. One pass, keeping only
    // the line before.
    function noteOnLineCounts(text) {
        let lines = 0;
        let fullLine = false;
        let decided = false;
        let note = "";
        let previous = null;
        let number = 0;
        for (let begin = 0; begin < text.length;) {
            let end = text.indexOf("\n", begin);
            end = end < 0 ? text.length : end;
            ++number;
            ITEM.lastIndex = begin;
            const item = ITEM.exec(text);
            if (item && item.index < end) {
                const current = [number, numbersInLine(text, begin, end)];
                if (lines === 0) {
                    if (current[1] < 1) {
                        return "";
                    }
                    current[1] -= 1; // the control id
                }
                fullLine = fullLine || current[1] === 4;
                if (lines > 0 && !decided) {
                    const count = previous[1];
                    if (count < 0 || current[1] < 0 || (lines === 1 && count % 4 !== 0)) {
                        decided = true;
                    } else if (count % 4 !== 0) {
                        decided = true;
                        const line = String(previous[0]);
                        const next = String(current[0]);
                        if (count < 4) {
                            const missing = inWords(4 - count);
                            note = `Line ${line} holds ${inWords(count)}, but a group has four: r, g, b, scale. The ` +
                                "plug-in does not read by lines: that group takes " +
                                (count === 3 ? "the missing number" : "the missing " + missing) + ` from line ${next}, ` +
                                `and every group after it is shifted by ${missing}. Check line ${line} for a number left out.`;
                        } else {
                            const extra = inWords(count % 4);
                            note = `Line ${line} holds ${inWords(count)}, more than a group of four: r, g, b, scale. The ` +
                                "plug-in does not read by lines: " +
                                (count % 4 === 1 ? "its last number begins" : `its last ${extra} begin`) + " the next group, " +
                                `and every group after it is shifted by ${extra}. Check line ${line} for a number too many.`;
                        }
                    }
                }
                previous = current;
                ++lines;
                if (decided && fullLine && lines >= 3) {
                    return note;
                }
            }
            begin = end + 1;
        }
        return lines >= 3 && fullLine ? note : "";
    }

    // Colours written from 0 to 1, while the sample uses 0 to 255.
    function noteOnZeroToOne(values) {
        let fromZeroToOne = values.length > 0;
        let aboveZero = false;
        for (let i = 0; i < values.length; ++i) {
            if (i % 4 !== 3) {
                fromZeroToOne = fromZeroToOne && values[i] >= 0 && values[i] <= 1;
                aboveZero = aboveZero || values[i] > 0;
            }
        }
        if (!fromZeroToOne || !aboveZero) {
            return "";
        }
        return "Every colour number lies between 0 and 1, while the sample file uses 0 to 255 for each of " +
            "red, green and blue. The plug-in passes the numbers to the game as they stand; the checker " +
            "does not judge them.";
    }

    // Each group beside the bone it goes on, as the checker writes them when it draws no blocks:
    // the first hundred unless all are asked for.
    function colorLines(values, all) {
        const count = values.length / 4;
        if (count === 0) {
            return [];
        }
        const listed = all ? count : Math.min(count, GROUPS_LISTED);
        const nameWidth = count === 1 ? 7 : 8 + String(count).length;
        const lines = ["The colours on the exhaust bones, in the order a press tries them:"];
        for (let i = 0; i < listed; ++i) {
            const g = values.subarray(4 * i, 4 * i + 4);
            lines.push("    " + (i === 0 ? "exhaust" : "exhaust_" + (i + 1)).padEnd(nameWidth) + "  " +
                `red ${shortestText(g[0])}, green ${shortestText(g[1])}, blue ${shortestText(g[2])}, ` +
                `scale ${shortestText(g[3])}`);
        }
        if (listed < count) {
            lines.push(`And ${count - listed} more colour groups, not listed. A press stops at the first exhaust ` +
                "bone the vehicle lacks, and a vehicle has only a few, so groups this far down are never used; " +
                "plumewake-check --all lists every one.");
        }
        lines.push("");
        return lines;
    }

    // Marks a line that wrapped() leaves whole: the log's lines are shown exactly as written.
    const KEEP_WHOLE = "\x01";

    // Lines wrapped at spaces to at most width - 1 characters; a line that begins with spaces goes
    // on under its own indent and two more; a marked line stays whole, without the mark.
    function wrapped(lines, width = 80) {
        const most = width > 20 ? width - 1 : 19;
        const result = [];
        for (const line of lines) {
            if (line[0] === KEEP_WHOLE) {
                result.push(line.slice(1));
                continue;
            }
            const indent = line.length - line.replace(/^ +/, "").length;
            const goOn = " ".repeat(indent > 0 && indent + 2 < most / 2 ? indent + 2 : 0);
            let prefix = "";
            let start = 0;
            for (;;) {
                let lastFit = -1;
                let firstLate = -1;
                let columns = prefix.length;
                let i = start;
                while (i < line.length && firstLate < 0 && (lastFit < 0 || columns <= most)) {
                    if (line[i] === " " && i > start && i >= indent) {
                        if (columns <= most) {
                            lastFit = i;
                        } else {
                            firstLate = i;
                        }
                    }
                    ++columns;
                    ++i;
                }
                if (i === line.length && columns <= most) {
                    lastFit = firstLate = -1;
                }
                const cut = lastFit >= 0 ? lastFit : firstLate;
                if (cut < 0) {
                    result.push(prefix + line.slice(start));
                    break;
                }
                result.push(prefix + line.slice(start, cut));
                start = cut + 1;
                prefix = goOn;
            }
        }
        return result;
    }

    const hiddenEndings = ' Windows hides known file endings, so a file saved as "Plumewake.ini" from Notepad ' +
        'is often really named "Plumewake.ini.txt"; in Explorer, View > File name extensions shows the whole name.';

    const isThePlugInsName = (name) => name.toLowerCase() === "plumewake.ini";

    // The report's first line after the file's name, for an outcome: 0 the whole file used, 1 no
    // control id, 2 nothing used, 3 part ignored. Under another name the plug-in never opens the
    // file: the line tells what it would do.
    function headlineFor(name, outcome) {
        if (isThePlugInsName(name)) {
            return ["the plug-in uses the whole file.", "the plug-in finds no control id in this file.",
                "the plug-in ignores the whole file.", "the plug-in ignores part of this file."][outcome];
        }
        return "the plug-in reads only Plumewake.ini, never this file. Named so, it would " +
            ["use the whole file.", "find no control id in it.", "ignore the whole file.", "ignore part of it."][outcome];
    }

    // A file's name as the checker shows it: its UTF-8 bytes, escaped as the file's contents are.
    const shownName = (name) => escaped(latin1(new TextEncoder().encode(name)));

    // Why a file of this name is not the one the plug-in reads, when Windows hides part of its
    // name: an ending .txt, or a doubled ending such as Plumewake.ini.ini; empty otherwise.
    function hiddenEnding(name) {
        const lower = name.toLowerCase();
        if (lower.length > 4 && lower.endsWith(".txt")) {
            return hiddenEndings;
        }
        const last = name.lastIndexOf(".");
        const before = last <= 0 ? -1 : name.lastIndexOf(".", last - 1);
        if (before < 0 || last - before < 2 || last - before > 5 || name.length - last < 2 || name.length - last > 5) {
            return "";
        }
        return ` Windows hides known file endings, so Explorer shows this file as "${shownName(name.slice(0, last))}" ` +
            `while its whole name is "${shownName(name)}"; in Explorer, View > File name extensions shows the whole name.`;
    }

    // Numbers written together that the reader takes as two, such as the control id 86.5: the
    // first few, then how many more.
    function joinedNumbers(text, traced) {
        const notes = [];
        for (const { index, before, after } of traced.runTogether) {
            if (index === 1) {
                const isShort = before.end - before.begin <= SHOWN_BYTES && after.end - after.begin <= SHOWN_BYTES;
                const b = isShort ? text.slice(before.begin, before.end) : shortened(text, before.begin, before.end);
                const a = isShort ? text.slice(after.begin, after.end) : shortened(text, after.begin, after.end);
                const both = isShort ? b + a : shortened(text, before.begin, after.end);
                notes.push(`The control id ${both} is not a whole number: the plug-in reads ` +
                    `${b} as the control id and ${a} as the first colour number, so every ` +
                    "colour group after it is shifted by one number.");
            } else {
                notes.push(`At ${where(after)}, ${shortened(text, after.begin, after.end)} follows ` +
                    `${shortened(text, before.begin, before.end)} with no space between: the plug-in reads them as two numbers.`);
            }
        }
        if (traced.runsTogether > traced.runTogether.length) {
            notes.push(`Numbers follow one another with no space between in ${traced.runsTogether - traced.runTogether.length} ` +
                "more places, not listed here.");
        }
        return notes;
    }

    const holdsText = (text) => /[^ \t\n\v\f\r]/.test(text);

    // Whether the text from position on holds another number after the item there.
    function numbersFollow(text, position) {
        ITEM.lastIndex = position;
        ITEM.exec(text);
        for (let found = ITEM.exec(text); found; found = ITEM.exec(text)) {
            if (!extractFloat(text, found.index).failed) {
                return true;
            }
        }
        return false;
    }

    function describeUse(control, groups) {
        const start = `Control ${control} toggles the smoke`;
        if (groups === 0) {
            return start + ", but there is no colour group, so a press starts no smoke.";
        }
        if (groups === 1) {
            return start + ", with 1 colour group, so a press starts smoke on one exhaust bone.";
        }
        return start + `, with ${groups} colour groups, so a press tries up to ${groups} exhaust bones.`;
    }

    // Where and why reading stopped, and the report's lines on it. afterCtrlZ: the text after a
    // Ctrl-Z byte that ended the file early, or empty.
    function explainStop(text, traced, afterCtrlZ) {
        const { numbers, control } = traced;
        const failed = numbers[numbers.length - 1];
        const atControl = traced.extractions === 1;
        const inGroup = atControl ? 0 : (traced.extractions - 2) % 4;
        const ignoredFrom = numbers[numbers.length - 1 - inGroup];
        const atEndOfText = failed.begin >= text.length;
        const lines = [];
        let stop;
        if (atEndOfText && afterCtrlZ === "") {
            stop = { at: "end", ...lineColumn(text, text.length) };
            stop.why = `The file ends inside a colour group: its last group has ${inGroup} of the four ` +
                "numbers r, g, b, scale, so the plug-in drops it.";
            lines.push(stop.why);
        } else {
            stop = { at: "text", line: failed.line, column: failed.column };
            stop.why = atEndOfText
                ? "A Ctrl-Z byte, which Windows takes as the end of a text file: the plug-in reads nothing after it."
                : whyNoNumber(text, traced);
            lines.push(`Reading stopped at ${where(failed)}, at ` +
                (atEndOfText ? "a Ctrl-Z byte" : inQuotes(wordAt(text, failed.begin))) + ".", stop.why);
            if (atControl) {
                lines.push(`The plug-in uses control ${control}${failed.clamped ? ", the nearest limit," : ""} ` +
                    "and reads no colours: the whole file is ignored.");
            } else if (inGroup === 0) {
                lines.push("Reading stops there for good: " +
                    (traced.groupCount === 0 ? "the control id before it is used" : "every colour group before it is used") +
                    ", and only the text from there on is ignored.");
            } else {
                const later = afterCtrlZ !== "" || (!atEndOfText && numbersFollow(text, failed.begin));
                lines.push("Reading stops there for good: the plug-in drops the colour group this stands in, " +
                    `of which it had read ${inGroup} ${inGroup === 1 ? "number" : "numbers"}, and ignores the ` +
                    `rest of the file${later ? ", later groups included" : ""}.`);
            }
        }
        lines.push(`Ignored, from ${where(ignoredFrom)} on: ${itemsFrom(text, ignoredFrom.begin, afterCtrlZ)}`);
        return { stop, lines };
    }

    // What a file is when its first bytes say it is no text at all, such as an image or an archive;
    // "" for anything else, which the reader then explains. A text file damaged by a zero byte, or
    // saved as UTF-16, is text here.
    const SIGNATURES = [
        ["\x89PNG\r\n\x1a\n", "a PNG image"], ["\xff\xd8\xff", "a JPEG image"], ["GIF87a", "a GIF image"],
        ["GIF89a", "a GIF image"], ["BM", "a BMP image", (b) => b.length > 14 && b[6] === 0 && b[7] === 0],
        ["RIFF", "a RIFF file (a WebP image, a WAV sound or an AVI video)"], ["%PDF-", "a PDF document"],
        ["PK\x03\x04", "a zip archive"], ["PK\x05\x06", "a zip archive"], ["\x1f\x8b", "a gzip archive"],
        ["7z\xbc\xaf\x27\x1c", "a 7-Zip archive"], ["Rar!\x1a\x07", "a RAR archive"], ["MZ", "a Windows program"],
        ["\x7fELF", "a program"], ["\x00\x00\x01\x00", "an icon"], ["OggS", "an Ogg sound or video"],
        ["ID3", "an MP3 sound"], ["\x1a\x45\xdf\xa3", "a video"],
    ];
    function notText(content) {
        const bytes = bytesOf(content);
        for (const [signature, what, also] of SIGNATURES) {
            if (bytes.length >= signature.length &&
                [...signature].every((c, i) => bytes[i] === c.charCodeAt(0)) && (!also || also(bytes))) {
                return what;
            }
        }
        return "";
    }

    // Reads a settings file's content (bytes, or text whose characters up to 0xFF are bytes) as
    // the plug-in does on Windows. Returns the control id, the groups' values four to a group
    // (values, groupCount; groups: the same as [r, g, b, scale] arrays), where reading stopped
    // early ({ at: "text" or "end", line, column, why }, or null when every number was used), the
    // first log lines and how many more, and the checker's report on the file saved as name,
    // which lists the first hundred groups unless all is true.
    function read(content, name = "Plumewake.ini", all = false) {
        const raw = bytesOf(content);
        const text = textModeBytes(raw);
        const ctrlZ = raw.indexOf(0x1a);
        const rest = ctrlZ < 0 ? "" : latin1(raw.subarray(ctrlZ + 1));
        const afterCtrlZ = holdsText(rest) ? rest : "";
        const traced = trace(text);
        const { numbers, control, values, groupCount } = traced;
        const last = numbers[numbers.length - 1];
        const reachedEnd = last.begin >= text.length && afterCtrlZ === "";
        const noControl = traced.extractions === 1 && reachedEnd;
        const whole = !noControl && reachedEnd && (traced.extractions - 2) % 4 === 0;
        const listed = all ? groupCount : Math.min(groupCount, GROUPS_LISTED);
        const log = startUpLogLines(control, groupsOf(values, 0, listed));
        const logMore = groupCount - listed;

        const nothingUsed = !noControl && traced.extractions === 1;
        const headline = headlineFor(name, whole ? 0 : noControl ? 1 : nothingUsed ? 2 : 3);
        const report = [shownName(name) + ": " + headline];
        if (!isThePlugInsName(name)) {
            report.push("Rename it to Plumewake.ini, in the folder the game runs from, to use it." + hiddenEnding(name));
        }
        report.push("", "Plumewake.log will begin with these lines:");
        for (const line of log) {
            report.push(KEEP_WHOLE + "    " + line);
        }
        if (logMore > 0) {
            report.push(`(and ${logMore} more, one for each colour group not listed below)`);
        }
        report.push("");
        let stop = null;
        if (noControl) {
            stop = { at: "end", ...lineColumn(text, text.length),
                why: "The file holds no numbers, so the plug-in polls control 0 and starts no smoke." };
            report.push(stop.why);
        } else {
            for (const line of colorLines(values, all)) {
                report.push(line);
            }
            if (traced.extractions > 1) {
                report.push(describeUse(control, groupCount));
            }
            for (const line of joinedNumbers(text, traced)) {
                report.push(line);
            }
            for (const note of [noteOnLineCounts(text), noteOnZeroToOne(values)]) {
                if (note !== "") {
                    report.push(note);
                }
            }
            if (!whole) {
                const explained = explainStop(text, traced, afterCtrlZ);
                stop = explained.stop;
                for (const line of explained.lines) {
                    report.push(line);
                }
            }
        }
        const result = { control, values, groupCount, stop, log, logMore, headline,
            report: wrapped(report).map((line) => line + "\n").join("") };
        Object.defineProperty(result, "groups", { enumerable: true, get: () => groupsOf(values) });
        return result;
    }

    return { read, notText, groupsOf, startUpLogLines, settingsText, shortestText, printf53, parseFloat32, wholeInt, wholeFloat,
        SHOWN_BYTES, lineColumn };
})();

if (typeof window !== "undefined") {
    window.plumewake = plumewake;
}
