// The text the program's permission gate refuses every command with, as a
// page receives it (app::command_refusal spells it out in the program).
export const refusal = (cmd) => `Command ${cmd} not allowed by ACL`;
