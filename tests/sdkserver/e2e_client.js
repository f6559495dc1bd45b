// The npm openrgb-sdk client driving the program: lists the controllers, runs the
// package's rainbow example loop for a while, picks a keyboard effect by name, takes
// direct mode again and leaves. Each step prints "STEP <name> <json>" and waits for
// a line on stdin, so the test can look at the devices in between.
const { Client } = require("openrgb-sdk");
const readline = require("readline");

const port = +process.argv[2];
const lines = readline.createInterface({ input: process.stdin });
const waiting = [];
lines.on("line", () => { const w = waiting.shift(); if (w) w(); });
const next = () => new Promise((resolve) => waiting.push(resolve));
async function step(name, data) {
  console.log(`STEP ${name} ${JSON.stringify(data)}`);
  await next();
}

// The rainbow example's colours, as it computes them.
function rainbow(offset) {
  const out = [];
  const frequency = 0.3;
  for (let i = 0; i < 120; ++i) {
    out.push({
      red: Math.round(Math.sin(frequency * i - offset * frequency - 0) * 127 + 128),
      green: Math.round(Math.sin(frequency * i - offset * frequency - 2) * 127 + 128),
      blue: Math.round(Math.sin(frequency * i - offset * frequency - 4) * 127 + 128),
    });
  }
  return out;
}

async function main() {
  const client = new Client("sdk-e2e-test", port, "127.0.0.1");
  await client.connect();
  const devices = await client.getAllControllerData();
  await step("list", {
    protocol: client.protocolVersion,
    controllers: devices.map((d) => ({
      name: d.name, vendor: d.vendor, type: d.type, leds: d.leds.length, colours: d.colors.length,
      ledNames: d.leds.map((l) => l.name),
      modes: d.modes.map((m) => m.name),
      zones: d.zones.map((z) => ({ name: z.name, type: z.type, count: z.ledsCount,
                                   height: z.matrix ? z.matrix.height : 0, width: z.matrix ? z.matrix.width : 0 })),
    })),
  });

  // The rainbow example: every device to mode 0, then frames cut to each device's LED count.
  for (let id = 0; id < devices.length; ++id) await client.updateMode(id, 0);
  let last = [];
  for (let offset = 0; offset < 20; ++offset) {
    const colours = rainbow(offset);
    for (let id = 0; id < devices.length; ++id) {
      const { colors } = await client.getControllerData(id);
      client.updateLeds(id, colours.slice(0, colors.length));
    }
    last = colours;
    await new Promise((r) => setTimeout(r, 20));
  }
  await step("rainbow", { last });

  const keyboard = devices.findIndex((d) => d.type === 5);
  await client.updateMode(keyboard, "Breathing");
  await step("mode", { keyboard });

  await client.updateMode(keyboard, "Direct");
  client.updateLeds(keyboard, Array(devices[keyboard].leds.length).fill({ red: 1, green: 2, blue: 3 }));
  await step("direct", {});
  client.disconnect();
  lines.close();
}

main().catch((e) => { console.log(`STEP error ${JSON.stringify(String(e))}`); process.exit(1); });
