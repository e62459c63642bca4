// background tasks, internal: the pool's shutdown, the quit task of the task pool.
#pragma once

// Refuses further tasks, asks each worker to finish the task it runs and waits for it to end;
// tasks still waiting are freed without running. Later calls do nothing.
void backgroundtask_shutdown();
