// Indirect dispatch arguments from GPU counters, and counter clearing, in one group of one
// thread. Load/store attachment 0 is the counters buffer, 1 the arguments buffer.
//   DISPATCH_CALCARGS_OP: at byte uCountArgsOffset * 4 of the arguments, the group counts
//     (x, y, z) that cover counter word uCountArgsOffset with groups of uGroupSize threads along
//     x (y and z are 1).
//   DISPATCH_CLEAR_OP: zeroes uClearCount counter words from word uClearOffset (after the
//     arguments were computed, when both are asked).
USE_INTERLOCKED_BUFFER(bCounters, 0);
USE_INTERLOCKED_BUFFER(bDispatchArgs, 1);
#ifdef DISPATCH_CALCARGS_OP
uniform int3 uGroupSize;
uniform int uCountArgsOffset;
#endif
#ifdef DISPATCH_CLEAR_OP
uniform int uClearOffset;
uniform int uClearCount;
#endif

COMPUTE(1, 1, 1)
{
#ifdef DISPATCH_CALCARGS_OP
  uint count = interlockedLoad(bCounters, uint(uCountArgsOffset));
  uint size = uint(max(uGroupSize.x, 1));
  interlockedStore3(bDispatchArgs, uint(uCountArgsOffset), uint3((count + size - 1u) / size, 1u, 1u));
#endif
#ifdef DISPATCH_CLEAR_OP
  for (int i = 0; i < uClearCount; ++i) interlockedStore(bCounters, uint(uClearOffset + i), 0u);
#endif
}
