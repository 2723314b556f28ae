
/* END */


/* Local Variables: */
/* coding: utf-8    */
/* End:             */

