// The processes a program started: WebKit's web content process among them.
import { readdirSync, readFileSync } from 'node:fs';

// The PIDs of every process below `pid`.
export function descendants(pid) {
  const found = [];
  const visit = (parent) => {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${parent}/task`);
    } catch {
      return;
    }
    for (const task of tasks) {
      let children = '';
      try {
        children = readFileSync(`/proc/${parent}/task/${task}/children`, 'utf8');
      } catch {}
      for (const child of children.split(/\s+/).filter(Boolean).map(Number)) {
        found.push(child);
        visit(child);
      }
    }
  };
  visit(pid);
  return found;
}

// The program's one web content process (its name is cut to 15 bytes).
export function webProcess(app) {
  const pids = descendants(app.pid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'WebKitWebProces';
    } catch {
      return false;
    }
  });
  return pids.length === 1 ? pids[0] : null;
}
