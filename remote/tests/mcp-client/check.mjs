// The published MCP client against a running Ovrak: what an AI client does
// first. Prints one line per check; exits 1 on the first failure.
import { Client, StreamableHTTPClientTransport } from '@modelcontextprotocol/client';

const port = process.argv[2];
const url = new URL(`http://127.0.0.1:${port}/mcp`);

function check(ok, what, detail = '') {
  if (!ok) {
    console.log(`FAIL ${what} ${detail}`);
    process.exit(1);
  }
  console.log(`ok ${what}`);
}

const text = (result) => (result.content ?? []).map((c) => c.text ?? '').join('');

const client = new Client({ name: 'ovrak-check', version: '1.0.0' },
                          { versionNegotiation: { mode: { pin: '2026-07-28' } } });
await client.connect(new StreamableHTTPClientTransport(url));

const tools = (await client.listTools()).tools.map((t) => t.name).sort();
check(JSON.stringify(tools) ===
          JSON.stringify(['await', 'bind', 'describe', 'dump', 'fire', 'get', 'look', 'set', 'unbind']),
      'nine tools', JSON.stringify(tools));

const set = await client.callTool({ name: 'set', arguments: { path: 'project/crossfadeSec', value: 2.5 } });
check(!set.isError, 'set', text(set));
const got = await client.callTool({ name: 'get', arguments: { path: 'project/crossfadeSec' } });
check(text(got) === '2.5', 'get', text(got));
const awaited = await client.callTool({
  name: 'await', arguments: { path: 'project/crossfadeSec', op: 'eq', value: 2.5, timeout: 5 } });
check(!awaited.isError, 'await', text(awaited));

const resources = (await client.listResources()).resources;
check(resources.some((r) => r.uri === 'ovrak-help:///basics/home'), 'help resources listed', resources.length);
const home = await client.readResource({ uri: 'ovrak-help:///basics/home' });
check(home.contents[0].mimeType === 'text/markdown' && home.contents[0].text.includes('Ovrak plays'),
      'help resource read');

// The program waits 2 s for a frame; on a loaded machine the engine may not
// have drawn its first one yet, so a busy answer is asked again a few times.
let look;
for (let attempt = 0; attempt < 5; ++attempt) {
  look = await client.callTool({ name: 'look', arguments: { target: 'output:0' } }, undefined, { timeout: 30000 });
  if (!(look.isError && text(look).includes('did not answer'))) break;
}
const image = (look.content ?? []).find((c) => c.type === 'image');
check(image && image.mimeType === 'image/png' && Buffer.from(image.data, 'base64').subarray(1, 4).toString() === 'PNG',
      'look returns a PNG', JSON.stringify(look).slice(0, 300));
await client.close();

// The default legacy mode sends initialize, which this server answers with -32022.
const legacy = new Client({ name: 'ovrak-check-legacy', version: '1.0.0' });
let refused = '';
try {
  await legacy.connect(new StreamableHTTPClientTransport(url));
} catch (e) {
  refused = String(e?.message ?? e) + ' ' + JSON.stringify(e?.data ?? e?.code ?? '');
}
check(refused.includes('32022') || refused.includes('2026-07-28'), 'legacy client refused', refused);
process.exit(0);
