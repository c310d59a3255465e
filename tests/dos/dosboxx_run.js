// Runs a DOS command line under DOSBox-X (the npm package "emulators", as
// WebAssembly under node) on a folder mounted as C: and writes back what C:
// holds afterwards.
//
//   node dosboxx_run.js --config FILE --drive DIR [--timeout SECONDS]
//        [--tries N] [--console FILE] [--screenshot FILE] [--] COMMAND...
//
// Every file under DIR is put on C: (8.3 names as they are), COMMAND runs
// from a batch file there (DOSBox-X dies on a long [autoexec], and its shell
// does not expand %ERRORLEVEL%, so the exit code is read with IF ERRORLEVEL;
// the configuration's own [autoexec], and what follows it, gives way),
// and then DIR is made what C: holds: files written or changed are written,
// files removed are removed. "exit code N" on standard output is COMMAND's
// exit code. --console keeps what DOSBox-X printed to its console, and
// --screenshot the screen at the end as a PNG file.
//
// The emulator traps now and then, whatever the program ("unreachable" in
// the console device's write, a null function in the file close at a
// program's end): its glue yields to node whenever its wall clock shows 24 ms
// since the last yield, and a yield taken inside those calls cannot be
// resumed. The runner shows it a wall clock that moves in steps of a second
// (TOVRIN_DOSBOXX_CLOCK_STEP=MS for another step, 0 for the real clock), so
// that it yields once a second at most; the emulated machine's time runs on
// the monotonic clock, which is left alone. A run that traps all the same is
// thrown away and made again from DIR as it was, up to --tries times in all
// (5 by default); each retry is reported on standard error, and "retries N"
// on standard output.
//
// Exit status: 0 when COMMAND ran to its end, 1 when it did not (a trap on
// every try, a timeout, DOSBox-X failing to start), 2 for a bad option.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const kRunBatch = "TOVXRUN.BAT";
const kCodeFile = "TOVXRC.TXT";
const kDoneMark = "tovrin-dosboxx-run-done";
// The steps of the wall clock that the emulator sees (see above).
const kClockStepMs = 1000;
// What a try reports to the process that started it.
const kTryDone = 0;
const kTryTrapped = 3;
const kTryFailed = 1;

function usage(message) {
  process.stderr.write(`dosboxx_run: ${message}\n` +
                       "usage: node dosboxx_run.js --config FILE --drive DIR [--timeout SECONDS] " +
                       "[--tries N] [--console FILE] [--screenshot FILE] [--] COMMAND...\n");
  process.exit(2);
}

function parseArguments(argv) {
  const options = { timeout: 120, tries: 5, command: [] };
  // --try WORK is the runner's own: one try, in a child process.
  const valued = { "--config": "config", "--drive": "drive", "--timeout": "timeout", "--tries": "tries",
                   "--console": "console", "--screenshot": "screenshot", "--try": "try" };
  let i = 0;
  for (; i < argv.length; ++i) {
    const arg = argv[i];
    if (arg === "--") {
      ++i;
      break;
    }
    if (!(arg in valued)) {
      if (arg.startsWith("--")) usage(`unknown option ${arg}`);
      break;
    }
    if (i + 1 >= argv.length) usage(`${arg} needs a value`);
    options[valued[arg]] = argv[++i];
  }
  options.command = argv.slice(i);
  if (options.config === undefined || options.drive === undefined) usage("--config and --drive are required");
  if (options.command.length === 0) usage("no command line");
  // One line of the batch file: a line break would add lines of its own.
  if (options.command.some((word) => /[\r\n]/.test(word))) usage("the command line holds a line break");
  const isA = (file, kind) => fs.existsSync(file) && fs.statSync(file)[kind]();
  if (!isA(options.config, "isFile")) usage(`no configuration file ${options.config}`);
  if (!isA(options.drive, "isDirectory")) usage(`no folder ${options.drive}`);
  for (const key of ["timeout", "tries"]) {
    const n = Number(options[key]);
    if (!Number.isInteger(n) || n < 1) usage(`--${key} must be a whole number of at least 1`);
    options[key] = n;
  }
  return options;
}

// Every file under `root` as [relative path with '/', bytes].
function readTree(root) {
  const files = [];
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const relative = prefix + entry.name;
      if (entry.isDirectory()) {
        walk(full, relative + "/");
      } else if (entry.isFile()) {
        files.push([relative, fs.readFileSync(full)]);
      }
    }
  };
  walk(root, "");
  return files;
}

// The batch file that runs the command line and leaves its exit code
// (0-255) as the last line of kCodeFile.
function runBatch(command) {
  const lines = ["@ECHO OFF", command];
  for (let level = 0; level <= 255; ++level) lines.push(`IF ERRORLEVEL ${level} ECHO ${level}>>${kCodeFile}`);
  return lines.join("\r\n") + "\r\n";
}

function autoexec() {
  return `[autoexec]\nmount c .\nc:\nCALL ${kRunBatch}\nECHO ${kDoneMark}\n`;
}

// A 24-bit PNG of an RGBA ImageData.
function png(image) {
  const { width, height, data } = image;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < 3; ++c) raw[row + 1 + x * 3 + c] = data[(y * width + x) * 4 + c];
    }
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, "latin1");
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bit depth
  header[9] = 2;  // truecolour
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
                        chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// Every file of the emulator's C: as [relative path, node] (its own
// .jsdos folder left out).
function listTree(node, prefix, out) {
  for (const child of node.nodes || []) {
    const relative = prefix + child.name;
    if (child.nodes === null) {
      out.push(relative);
    } else if (!(prefix === "" && child.name === ".jsdos")) {
      listTree(child, relative + "/", out);
    }
  }
  return out;
}

// One try, in a process of its own: an emulator that trapped is not used
// again. Writes the files of C: into <work>/c, the console into
// <work>/console.txt and the exit code into <work>/code.txt.
async function oneTry(options) {
  const work = options.try;
  let consoleText = "";
  const trapped = (what) => {
    const text = String(what && what.stack ? what.stack : what);
    fs.writeFileSync(path.join(work, "trap.txt"), text + "\n--- console:\n" + consoleText);
    process.exit(kTryTrapped);
  };
  // The emulator's traps are WebAssembly runtime errors (an abort reports
  // itself through console.error first); anything else is a failure.
  const trapWords = /unreachable|Aborted\(|function signature mismatch|RuntimeError/;
  const thrown = (e) => {
    if (e instanceof WebAssembly.RuntimeError || trapWords.test(String(e))) trapped(e);
    process.stderr.write(`dosboxx_run: ${e && e.stack ? e.stack : e}\n`);
    process.exit(kTryFailed);
  };
  process.on("uncaughtException", thrown);
  process.on("unhandledRejection", thrown);
  const error = console.error;
  console.error = (...args) => {
    const text = args.map(String).join(" ");
    if (trapWords.test(text)) trapped(text);
    error(...args);
  };

  const step = Number(process.env.TOVRIN_DOSBOXX_CLOCK_STEP || kClockStepMs);
  if (step > 0) {
    const wallClock = Date.now;
    Date.now = () => Math.floor(wallClock() / step) * step;
  }
  // What the package's screenshot() builds; node has no ImageData.
  global.ImageData = class {
    constructor(data, width, height) {
      Object.assign(this, { data, width, height });
    }
  };
  const emulatorsDir = path.dirname(require.resolve("emulators"));
  require("emulators");
  const emulators = global.emulators;
  emulators.pathPrefix = emulatorsDir + "/";

  const config = fs.readFileSync(options.config, "latin1").replace(/^\[autoexec\][\s\S]*$/m, "") + "\n" + autoexec();
  const init = [{ dosboxConf: config, jsdosConf: { version: "8" } }];
  for (const [relative, bytes] of readTree(options.drive)) {
    init.push({ path: relative, contents: new Uint8Array(bytes) });
  }
  init.push({ path: kRunBatch, contents: new Uint8Array(Buffer.from(runBatch(options.command.join(" ")), "latin1")) });

  let done;
  const finished = new Promise((resolve) => (done = resolve));
  const ci = await emulators.dosboxXNode(init);
  ci.events().onStdout((message) => {
    consoleText += message;
    if (/unreachable/.test(message)) trapped(message);  // the console device's own report
    if (consoleText.includes(kDoneMark)) done();
  });
  ci.events().onMessage((type, ...args) => {
    const text = args.map(String).join(" ");
    if (trapWords.test(text)) trapped(text);
  });
  await finished;

  const out = path.resolve(work, "c");
  fs.mkdirSync(out, { recursive: true });
  let code = null;
  for (const relative of listTree(await ci.fsTree(), "", [])) {
    const bytes = Buffer.from(await ci.fsReadFile(relative));
    if (relative === kRunBatch) continue;
    if (relative === kCodeFile) {
      const levels = bytes.toString("latin1").trim().split(/\s+/);
      code = levels[levels.length - 1];
      continue;
    }
    const target = path.resolve(out, relative);
    if (!target.startsWith(out + path.sep)) throw new Error(`C: holds a file outside itself: ${relative}`);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, bytes);
  }
  fs.writeFileSync(path.join(work, "console.txt"), consoleText);
  fs.writeFileSync(path.join(work, "code.txt"), code === null ? "" : code);
  if (options.screenshot !== undefined) fs.writeFileSync(path.join(work, "screen.png"), png(await ci.screenshot()));
  await ci.exit();
  process.exit(kTryDone);
}

// Makes `dir` hold exactly the files under `from`.
function mirror(from, dir) {
  const wanted = new Map(readTree(from));
  for (const [relative] of readTree(dir)) {
    if (!wanted.has(relative)) fs.rmSync(path.join(dir, relative));
  }
  for (const [relative, bytes] of wanted) {
    const target = path.join(dir, relative);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, bytes);
  }
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  if (options.try !== undefined) {
    oneTry(options).catch((e) => {
      process.stderr.write(`dosboxx_run: ${e && e.stack ? e.stack : e}\n`);
      process.exit(kTryFailed);
    });
    return;
  }
  const work = fs.mkdtempSync(path.join(path.dirname(path.resolve(options.drive)), ".dosboxx-"));
  try {
    for (let attempt = 1; attempt <= options.tries; ++attempt) {
      fs.rmSync(work, { recursive: true, force: true });
      fs.mkdirSync(work);
      const result = childProcess.spawnSync(process.execPath,
        [__filename, "--try", work, ...process.argv.slice(2)],
        { stdio: ["ignore", "ignore", "inherit"], timeout: options.timeout * 1000, killSignal: "SIGKILL" });
      if (result.error && result.error.code === "ETIMEDOUT") {
        process.stderr.write(`dosboxx_run: the run did not end within ${options.timeout} s\n`);
        return 1;
      }
      if (result.status === kTryTrapped) {
        const what = fs.readFileSync(path.join(work, "trap.txt"), "latin1").split("\n")[0];
        process.stderr.write(`dosboxx_run: DOSBox-X trapped on try ${attempt} of ${options.tries} (${what})` +
                             (attempt < options.tries ? "; running it again\n" : "\n"));
        continue;
      }
      if (result.status !== kTryDone) {
        process.stderr.write(`dosboxx_run: DOSBox-X failed (status ${result.status}, signal ${result.signal})\n`);
        return 1;
      }
      mirror(path.join(work, "c"), options.drive);
      if (options.console !== undefined) fs.copyFileSync(path.join(work, "console.txt"), options.console);
      if (options.screenshot !== undefined) fs.copyFileSync(path.join(work, "screen.png"), options.screenshot);
      const code = fs.readFileSync(path.join(work, "code.txt"), "latin1");
      process.stdout.write(`exit code ${code === "" ? "unknown" : code}\n`);
      if (attempt > 1) process.stdout.write(`retries ${attempt - 1}\n`);
      return 0;
    }
    return 1;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

if (require.main === module) process.exitCode = main();
