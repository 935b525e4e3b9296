#pragma once
// quillbox-cli and quillbox-cli-mail: one program in two files. quillbox-cli
// runs the store's commands itself and hands a mail command over to
// quillbox-cli-mail, which holds every command: the same process (exec), the
// same arguments, the same exit status, signals and output.

// Replaces this process by quillbox-cli-mail with argv; returns only when
// that cannot be done, with the exit status of a failed command.
int RunInMailProgram(char** argv);
