#pragma once
// The launch walk of the root, once the first screen is drawn: imports a quit
// left unfinished go on. Pending downloads get a row in `pending_imports` and
// restart; every video with a pending stage resumes on a thread of its own,
// its progress carried into the root's cells by forwarding tasks in the
// root's scope.

#include "clips/import/resume.h"
#include "reactive/handle.h"
#include "reactive/runtime.h"
#include "ui/root/root_cells.h"

namespace tv {

// The sinks of one video's work: each piece's progress goes into the root's
// cells through a forwarding task in `root`'s scope. Callable off the loop.
ResumeSinks resume_sinks_for(const std::filesystem::path& video, const rx::Handle& root,
                             const RootCells& cells, const ResumeJobs& jobs = default_resume_jobs());

// Runs the stages an ended import left pending again, now (the row's Retry).
void retry_import(const RootCells& cells, const std::filesystem::path& video);

// Runs once, on the root's first render; tests put recorders in the jobs.
void use_launch_resume(rx::Cx& cx, const RootCells& cells,
                       ResumeJobs jobs = startup_resume_jobs());

}  // namespace tv
