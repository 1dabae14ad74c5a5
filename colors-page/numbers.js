// The numbers of a settings file in the browser, as the C++ stream the plug-in reads with on
// Windows takes them (text mode, the classic locale, formatted extraction of one int and then
// floats), the log's printf rounding of them, and the shortest text that writes each back. Its
// C++ twins are the plug-in's own reader (src/settings/) and the checker's trace of it,
// tools/check/reading.cpp; the cases in tools/check/cases, which check_test and colors_page_cases
// both read, hold them together. report.js reads a whole file with it.
"use strict";

const plumewakeNumbers = (() => {
    const FLOAT_MAX = 3.4028234663852886e38;

    function bytesOf(content) {
        if (content instanceof ArrayBuffer) {
            return new Uint8Array(content);
        }
        if (ArrayBuffer.isView(content)) {
            return new Uint8Array(content.buffer, content.byteOffset, content.byteLength);
        }
        return encodeText(String(content));
    }

    // One character per byte, made a slice at a time: a call's arguments live on the stack.
    function latin1(bytes) {
        const parts = [];
        for (let i = 0; i < bytes.length; i += 8192) {
            parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 8192)));
        }
        return parts.join("");
    }

    // The file's bytes as the Windows runtime hands them over in text mode: a Ctrl-Z byte ends
    // the file, and CR LF becomes LF.
    function textModeBytes(bytes) {
        const ctrlZ = bytes.indexOf(0x1a);
        return latin1(ctrlZ >= 0 ? bytes.subarray(0, ctrlZ) : bytes).replace(/\r\n/g, "\n");
    }

    // Characters up to 0xFF stand for one byte each; others go in UTF-8, as an editor saves them.
    function encodeText(text) {
        const bytes = [];
        for (const ch of text) {
            const code = ch.codePointAt(0);
            if (code < 0x100) {
                bytes.push(code);
            } else {
                for (const b of new TextEncoder().encode(ch)) {
                    bytes.push(b);
                }
            }
        }
        return Uint8Array.from(bytes);
    }

    const isSpace = (c) => c === " " || c === "\t" || c === "\n" || c === "\v" || c === "\f" || c === "\r";
    const isDigit = (c) => c >= "0" && c <= "9";
    const isAlpha = (c) => (c >= "a" && c <= "z") || (c >= "A" && c <= "Z");

    // ---- Numbers: the characters an extraction takes and the value it makes of them ----

    // The integer extraction from position at (no whitespace skipped): where it ends, the value
    // stored, whether it failed and whether the value is a clamped limit.
    function extractInt(text, at) {
        let i = at;
        let negative = false;
        if (text[i] === "-" || text[i] === "+") {
            negative = text[i] === "-";
            ++i;
        }
        let digits = "";
        while (i < text.length && isDigit(text[i])) {
            digits += text[i++];
        }
        if (digits === "") {
            return { end: i, value: 0, failed: true, clamped: false };
        }
        const magnitude = BigInt(digits);
        const value = negative ? -magnitude : magnitude;
        if (value > 2147483647n) {
            return { end: i, value: 2147483647, failed: true, clamped: true };
        }
        if (value < -2147483648n) {
            return { end: i, value: -2147483648, failed: true, clamped: true };
        }
        return { end: i, value: Number(value), failed: false, clamped: false };
    }

    // The float extraction from position at: the stream collects sign, digits, one point and one
    // exponent, then converts the collected text as a whole, correctly rounded to 32 bits.
    function extractFloat(text, at) {
        let i = at;
        let collected = "";
        if (text[i] === "+" || text[i] === "-") {
            collected += text[i++];
        }
        let mantissa = false;
        let point = false;
        let exponent = false;
        while (i < text.length) {
            const c = text[i];
            if (isDigit(c)) {
                collected += c;
                mantissa = true;
            } else if (c === "." && !point && !exponent) {
                collected += c;
                point = true;
            } else if ((c === "e" || c === "E") && !exponent && mantissa) {
                collected += "e";
                exponent = true;
                if (text[i + 1] === "+" || text[i + 1] === "-") {
                    collected += text[++i];
                }
            } else {
                break;
            }
            ++i;
        }
        const value = parseFloat32(collected);
        if (value === null) {
            return { end: i, value: 0, failed: true, clamped: false };
        }
        if (!Number.isFinite(value)) {
            return { end: i, value: value > 0 ? FLOAT_MAX : -FLOAT_MAX, failed: true, clamped: true };
        }
        return { end: i, value, failed: false, clamped: false };
    }

    const pow10 = (n) => 10n ** BigInt(n);
    const bitLength = (n) => n.toString(2).length;

    // A whole decimal number text as the nearest 32-bit float (ties to even), infinite when it
    // rounds beyond the largest float; null when the text is not a complete number.
    function parseFloat32(text) {
        const match = /^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
        if (!match || (match[2] === "" && (match[3] === undefined || match[3] === ""))) {
            return null;
        }
        const negative = match[1] === "-";
        const fraction = match[3] || "";
        let digits = (match[2] + fraction).replace(/^0+/, "");
        const signed = (x) => (negative ? -x : x);
        if (digits === "") {
            return signed(0);
        }
        // A float or a midpoint between two has at most 113 significant digits: the first 120, and
        // a 1 for any others that are not zero, round as the whole, and keep the arithmetic short.
        let dropped = 0;
        if (digits.length > 120) {
            dropped = digits.length - 121;
            digits = digits.slice(0, 120) + (/[1-9]/.test(digits.slice(120)) ? "1" : "0");
        }
        // value = digits * 10^scale10; an exponent of more than 12 digits is out of range either way.
        const exponentDigits = (match[4] || "0").replace(/^[+-]?0*/, "");
        const exponentSign = (match[4] || "").startsWith("-") ? -1n : 1n;
        const exponentText = exponentDigits.length > 12 ? "999999999999" : exponentDigits || "0";
        const exponentValue = exponentSign * BigInt(exponentText) - BigInt(fraction.length) + BigInt(dropped);
        const magnitude10 = exponentValue + BigInt(digits.length); // value < 10^magnitude10
        if (magnitude10 > 40n) {
            return signed(Infinity);
        }
        if (magnitude10 < -50n) {
            return signed(0);
        }
        const scale10 = Number(exponentValue);
        let numerator = BigInt(digits) * (scale10 > 0 ? pow10(scale10) : 1n);
        let denominator = scale10 < 0 ? pow10(-scale10) : 1n;
        // value = numerator / denominator = q * 2^k with 2^23 <= q < 2^24, or subnormal below.
        let k = bitLength(numerator) - bitLength(denominator) - 24;
        for (;;) {
            const scaledN = k < 0 ? numerator << BigInt(-k) : numerator;
            const scaledD = k > 0 ? denominator << BigInt(k) : denominator;
            const q = scaledN / scaledD;
            if (q >= 1n << 24n) {
                ++k;
                continue;
            }
            if (q < 1n << 23n && k > -149) {
                --k;
                continue;
            }
            break;
        }
        k = Math.max(k, -149);
        const scaledN = k < 0 ? numerator << BigInt(-k) : numerator;
        const scaledD = k > 0 ? denominator << BigInt(k) : denominator;
        let q = scaledN / scaledD;
        const twice = (scaledN - q * scaledD) * 2n;
        if (twice > scaledD || (twice === scaledD && (q & 1n) === 1n)) {
            ++q;
        }
        if (q === 1n << 24n) {
            q >>= 1n;
            ++k;
        }
        const value = Number(q) * 2 ** k;
        return signed(value > FLOAT_MAX ? Infinity : value);
    }

    // ---- The log's texts ----

    // A number as C's printf("%5.3f") prints it after widening the float to double: the exact
    // binary value rounded to three decimals, ties to even, the sign kept on zero.
    function printf53(value) {
        if (Number.isNaN(value)) {
            return value < 0 ? "-nan" : "nan";
        }
        const negative = value < 0 || Object.is(value, -0);
        const magnitude = Math.abs(value);
        if (magnitude === Infinity) {
            return (negative ? "-" : "") + "inf";
        }
        let thousandths;
        const [mantissa, exponent] = binaryParts(magnitude);
        if (exponent >= 0) {
            thousandths = (mantissa << BigInt(exponent)) * 1000n;
        } else {
            const denominator = 1n << BigInt(-exponent);
            const numerator = mantissa * 1000n;
            thousandths = numerator / denominator;
            const twice = (numerator - thousandths * denominator) * 2n;
            if (twice > denominator || (twice === denominator && (thousandths & 1n) === 1n)) {
                ++thousandths;
            }
        }
        const digits = thousandths.toString().padStart(4, "0");
        const text = (negative ? "-" : "") + digits.slice(0, -3) + "." + digits.slice(-3);
        return text.padStart(5, " ");
    }

    // A finite positive double as mantissa * 2^exponent with a whole mantissa.
    function binaryParts(x) {
        const view = new DataView(new ArrayBuffer(8));
        view.setFloat64(0, x);
        const high = view.getUint32(0);
        const low = view.getUint32(4);
        const biased = (high >>> 20) & 0x7ff;
        let mantissa = (BigInt(high & 0xfffff) << 32n) | BigInt(low);
        if (biased === 0) {
            return [mantissa, -1074];
        }
        mantissa |= 1n << 52n;
        return [mantissa, biased - 1075];
    }

    // The start-up's lines of Plumewake.log in the plug-in's own formats. The build compares each
    // with the plug-in's source (check-log-lines.cmake), so a change of wording there fails the
    // build until this copy follows.
    const logFormats = {
        control: "control toggle smoke %i",
        beforeColors: "before read colors",
        color: "color r:%5.3f g:%5.3f b:%5.3f scale:%5.3f",
    };
    const controlLine = (control) => logFormats.control.replace("%i", () => String(control));
    const colorLine = (g) => {
        let next = 0;
        return logFormats.color.replace(/%5\.3f/g, () => printf53(g[next++]));
    };

    // The lines Plumewake.log begins with for a control id and colour groups.
    function startUpLogLines(control, groups) {
        return [controlLine(control), logFormats.beforeColors].concat(groups.map(colorLine));
    }

    // ---- Writing numbers back ----

    // The shortest decimal text that the plug-in reads back as exactly this 32-bit float.
    function shortestText(value) {
        const x = Math.fround(value);
        if (x === 0) {
            return Object.is(x, -0) ? "-0" : "0";
        }
        const negative = x < 0;
        const magnitude = Math.abs(x);
        for (let precision = 1; precision <= 9; ++precision) {
            const [digits, exponent] = nearestDigits(magnitude, precision);
            let best = null;
            for (const step of [0n, -1n, 1n]) {
                const candidate = (BigInt(digits) + step).toString();
                if (candidate === "0" || candidate.length !== digits.length) {
                    continue;
                }
                const text = plainDecimal(candidate, exponent);
                if (parseFloat32(text) === magnitude) {
                    best = text;
                    break;
                }
            }
            if (best !== null) {
                return (negative ? "-" : "") + best;
            }
        }
        return (negative ? "-" : "") + String(magnitude); // not reached: nine digits always do
    }

    // The nearest decimal with precision significant digits: its digits and the power of ten of
    // its last digit.
    function nearestDigits(x, precision) {
        const [mantissa, power] = x.toExponential(precision - 1).split("e");
        return [mantissa.replace(".", ""), Number(power) - (precision - 1)];
    }

    // digits * 10^exponent as plain text, or with an exponent when very large or small.
    function plainDecimal(digits, exponent) {
        const point = digits.length + exponent; // digits before the decimal point
        if (point > 21 || point < -6) {
            const rest = digits.slice(1);
            return digits[0] + (rest ? "." + rest : "") + "e" + (point - 1);
        }
        if (exponent >= 0) {
            return digits + "0".repeat(exponent);
        }
        if (point <= 0) {
            return "0." + "0".repeat(-point) + digits;
        }
        return digits.slice(0, point) + "." + digits.slice(point);
    }

    // The whole text as one number the plug-in accepts: the value, or null when it would not
    // read the text as exactly one number of that kind.
    function wholeInt(text) {
        const t = text.trim();
        const number = extractInt(t, 0);
        return t !== "" && !number.failed && number.end === t.length ? number.value : null;
    }
    function wholeFloat(text) {
        const t = text.trim();
        const number = extractFloat(t, 0);
        return t !== "" && !number.failed && number.end === t.length ? number.value : null;
    }

    // The settings file as the page saves it: CRLF line ends, the control id, one group a line.
    function settingsText(control, groups) {
        const lines = [String(control)].concat(groups.map((g) => g.map(shortestText).join(" ")));
        return lines.map((line) => line + "\r\n").join("");
    }

    return { bytesOf, latin1, textModeBytes, isSpace, isDigit, isAlpha, extractInt, extractFloat, parseFloat32,
        printf53, startUpLogLines, shortestText, wholeInt, wholeFloat, settingsText };
})();
