// A stand-in for the network: an HTTP proxy on 127.0.0.1 that the launcher's requests
// to the web service (https) reach through https_proxy. It either holds every connection open without
// answering (slow calls on demand) or closes it at once (the service is unreachable).
import net from 'node:net';

export async function startProxy() {
  const held = new Set();
  let mode = 'refuse';
  let connections = 0;
  const server = net.createServer((socket) => {
    connections += 1;
    socket.on('error', () => {});
    if (mode === 'hold') {
      held.add(socket);
      socket.on('close', () => held.delete(socket));
    } else {
      socket.destroy();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    // https only: an http_proxy would also carry the automation connection on loopback.
    env: { https_proxy: url, HTTPS_PROXY: url, no_proxy: null, NO_PROXY: null },
    connections: () => connections,
    held: () => held.size,
    hold: () => { mode = 'hold'; },
    // Closes every held connection and refuses new ones.
    release: () => {
      mode = 'refuse';
      for (const s of held) s.destroy();
    },
    stop: () => new Promise((resolve) => {
      for (const s of held) s.destroy();
      server.close(resolve);
    }),
  };
}
