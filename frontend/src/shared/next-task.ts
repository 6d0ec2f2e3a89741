// Steps of a long piece of work, each in a task of its own.

/**
 * Runs `step` in a task of its own, after the tasks already queued: the page answers input
 * and draws a frame that is due in between. Unlike a frame callback it never waits for a
 * frame, so the work goes on while one that is slow to paint (a first paint) is drawn.
 * Returns what cancels the step.
 */
export function inNextTask(step: () => void): () => void {
  const timer = window.setTimeout(step, 0);
  return () => window.clearTimeout(timer);
}
